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

// The title bar as the window system draws it: Qt appends " — " and the application's display
// name when one was set apart from the application's name and the title does not end with it.
QString TitleBar(const QString& title)
{
    const QString display = QGuiApplication::applicationDisplayName();
    if (display == QCoreApplication::applicationName() || title.endsWith(display))
        return title;
    return title + QString::fromUtf8(" \u2014 ") + display;
}

TEST_F(WindowEdges, TitleBarsNameTheProductOnce)
{
    auto& w = Start();
    const std::string product = std::string("Quarzel ") + version::ProductVersion;
    EXPECT_EQ(TitleBar(w.windowTitle()).toStdString(), product + " (Build " + version::FileVersion + ")");
    EXPECT_EQ(TitleBar("Quarzel - Nachricht").toStdString(), "Quarzel - Nachricht");
    EXPECT_EQ(TitleBar("Quarzel").toStdString(), "Quarzel");
    // The application title, which the simple message dialog shows, is still set.
    EXPECT_EQ(QGuiApplication::applicationDisplayName().toStdString(), product);
}

} // namespace
} // namespace quarzel::test
