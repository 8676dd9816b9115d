// Values beyond the controls' limits, read-only targets, titles, scrolling, staying on top and the
// boxes that end the program at start.
#include "window_fixture.h"

#include "platform/version_info.h"
#include "update/update_control_input.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <QWindow>

namespace quarzel::test
{
namespace
{

using WindowEdges = WindowFixture;

TEST_F(WindowEdges, PackageWithBlanksAroundValuesIsAPackageAndIsKept)
{
    WriteAll(File("pak.hex"), SmallHex());
    WriteAll(Ini(), "[Quarzel]\nFirmwareFilename = pak.hex\nBootloaderPassword = Geheim\n"
                    "[PaketMode]\nEnabled = 1\n");
    const std::string before = ReadFile(Ini());
    auto& w = Start();
    EXPECT_TRUE(w.IsPaketModeActive());
    EXPECT_EQ(Ctl<QLineEdit>(w, "edtBootloaderPassword")->text(), "Geheim");
    EXPECT_TRUE(w.Firmware().Loaded);
    Close();
    EXPECT_EQ(ReadFile(Ini()), before);
}

} // namespace
} // namespace quarzel::test
