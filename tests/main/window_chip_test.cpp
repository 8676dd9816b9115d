// The window's whole update against emulated chips running the project's bootloader: the ATmega328P on
// its USART, and the ATtiny85 on its one pin, one-wire at 57600 baud.
#include "window_fixture.h"

#include "platform/com_port_names.h"
#include "tests/support/chip_table.h"
#include "tests/support/chipsim_process.h"
#include "tools/hex_loader.h"
#include "tools/memory_buffer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstdlib>

namespace quarzel::test
{
namespace
{

struct ChipCase
{
    const char* Mcu;
    const char* Name; // as the status list names it
    std::string Hex;
    const char* AppPin; // the pin the application drives first
    int Baud;
    bool OneWire;
};

void PrintTo(const ChipCase& c, std::ostream* out)
{
    *out << c.Mcu;
}

class WindowAgainstChip : public WindowFixture, public ::testing::WithParamInterface<ChipCase>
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

TEST_P(WindowAgainstChip, StartButtonProgramsTheChipAndItsApplicationRuns)
{
    const ChipCase& c = GetParam();
    const std::string& source = c.Hex;
    const std::string hex = File("firmware.hex");
    WriteAll(hex, ReadFile(source));
    ChipsimProcess chip({"--mcu", c.Mcu, "--app-pin", c.AppPin, "--flash-out", File("flash.bin")},
                        File("chip.txt"));
    RegisterComPortLink(43, chip.Port());

    auto& w = Start();
    auto* ports = Ctl<QComboBox>(w, "cmbComPort");
    ports->setCurrentIndex(ports->findData(43));
    // The advanced options count only in advanced mode.
    Ctl<QCheckBox>(w, "ckbAdvancedMode")->setChecked(true);
    auto* baud = Ctl<QComboBox>(w, "cmbBaudRate");
    baud->setCurrentIndex(baud->findText(QString::number(c.Baud)));
    ASSERT_EQ(baud->currentText(), QString::number(c.Baud));
    Ctl<QCheckBox>(w, "ckbDetectOneWire")->setChecked(c.OneWire);
    Ctl<QLineEdit>(w, "edtFirmwareFilename")->setText(QString::fromStdString(hex));
    ASSERT_TRUE(w.Firmware().Loaded);
    Ctl<QPlainTextEdit>(w, "memUpdateLog")->clear();

    RunUpdate(w);

    const QString info = Ctl<QPlainTextEdit>(w, "memUpdateLog")->toPlainText();
    EXPECT_TRUE(info.contains("Firmware-Update erfolgreich beendet!")) << info.toStdString();
    const QString status = Ctl<QPlainTextEdit>(w, "memUpdateStatus")->toPlainText();
    EXPECT_TRUE(status.contains(c.Name)) << status.toStdString();
    EXPECT_TRUE(chip.WaitFor("APP RUNNING\n", 5000)) << chip.Output();
    EXPECT_EQ(chip.Stop(), 0) << ReadFile(File("chip.txt"));

    MemoryBuffer image(262144, true);
    LoadHexFile(source, image, true);
    std::string expected(image.Data.begin(), image.Data.begin() + image.UsedSize());
    while (!expected.empty() && static_cast<unsigned char>(expected.back()) == 0xFF)
        expected.pop_back();
    const ChipRow row = FindChipRow(c.Mcu);
    if (row.BootMin == 0)
    {
        // Word 0 is the bootloader's jump to itself, not the image's.
        expected[0] = static_cast<char>(row.BootJump());
        expected[1] = static_cast<char>(row.BootJump() >> 8);
    }
    EXPECT_TRUE(ReadFile(File("flash.bin")) == expected) << "the chip's flash differs from " << source;
}

// The example blink firmware is built for the ATmega328P; the ATtiny85 takes the chip matrix's
// application, built for it.
INSTANTIATE_TEST_SUITE_P(
    Chips, WindowAgainstChip,
    ::testing::Values(ChipCase{"atmega328p", "ATmega328P",
                               std::string(QUARZEL_SOURCE_DIR) + "/examples/blink/blink.hex", "PB5", 115200,
                               false},
                      ChipCase{"attiny85", "ATtiny85",
                               std::string(QUARZEL_MATRIX_APP_DIR) + "/matrix_app_attiny85.hex", "PB1", 57600,
                               true}),
    [](const ::testing::TestParamInfo<ChipCase>& info) { return std::string(info.param.Mcu); });

} // namespace
} // namespace quarzel::test
