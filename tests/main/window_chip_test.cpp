// The window's whole update against the emulated ATmega328P running the project's bootloader.
#include "window_fixture.h"

#include "platform/com_port_names.h"
#include "tests/support/chipsim_process.h"
#include "tools/hex_loader.h"
#include "tools/memory_buffer.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstdlib>

namespace quarzel::test
{
namespace
{

class WindowAgainstChip : public WindowFixture
{
  protected:
    void SetUp() override
    {
        PortsDir = File("ports");
        setenv("QUARZEL_PORTS_DIR", PortsDir.c_str(), 1);
        Ports = {{"\\Device\\Serial0", "COM3"}, {"\\Device\\quarzel-chipsim", "COM43"}};
    }
    void TearDown() override { unsetenv("QUARZEL_PORTS_DIR"); }

    std::string PortsDir;
};

TEST_F(WindowAgainstChip, StartButtonProgramsTheChipAndItsApplicationRuns)
{
    const std::string blink = std::string(QUARZEL_SOURCE_DIR) + "/examples/blink/blink.hex";
    const std::string hex = File("blink.hex");
    WriteAll(hex, ReadFile(blink));
    ChipsimProcess chip({"--mcu", "atmega328p", "--flash-out", File("flash.bin")}, File("chip.txt"));
    RegisterComPortLink(43, chip.Port());

    auto& w = Start();
    auto* ports = Ctl<QComboBox>(w, "cmbComPort");
    ports->setCurrentIndex(ports->findData(43));
    Ctl<QLineEdit>(w, "edtFirmwareFilename")->setText(QString::fromStdString(hex));
    ASSERT_TRUE(w.Firmware().Loaded);
    Ctl<QPlainTextEdit>(w, "memUpdateLog")->clear();

    RunUpdate(w);

    const QString info = Ctl<QPlainTextEdit>(w, "memUpdateLog")->toPlainText();
    EXPECT_TRUE(info.contains("Firmware-Update erfolgreich beendet!")) << info.toStdString();
    const QString status = Ctl<QPlainTextEdit>(w, "memUpdateStatus")->toPlainText();
    EXPECT_TRUE(status.contains("ATmega328P")) << status.toStdString();
    EXPECT_TRUE(chip.WaitFor("APP RUNNING\n", 5000)) << chip.Output();
    EXPECT_EQ(chip.Stop(), 0) << ReadFile(File("chip.txt"));

    MemoryBuffer image(262144, true);
    LoadHexFile(blink, image, true);
    std::string expected(image.Data.begin(), image.Data.begin() + image.UsedSize());
    while (!expected.empty() && static_cast<unsigned char>(expected.back()) == 0xFF)
        expected.pop_back();
    EXPECT_TRUE(ReadFile(File("flash.bin")) == expected) << "the chip's flash differs from blink.hex";
}

} // namespace
} // namespace quarzel::test
