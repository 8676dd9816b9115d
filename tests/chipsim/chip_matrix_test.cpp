// Every chip of the chip table on the emulated chip with the project's bootloader, through quarzel-cli:
// a whole update of an application built for the chip, and per chip family an image that fills the
// user flash to its last page, a wrong password, and a run broken off while programming followed by
// one that succeeds. The one-pin ATtinys run on their one-wire line.
#include "tests/support/child_process.h"
#include "tests/support/chip_table.h"
#include "tests/support/chipsim_process.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/hex_records.h"
#include "tools/hex_loader.h"
#include "tools/memory_buffer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace quarzel
{
namespace
{

using Chip = test::ChipRow;

std::string ParamName(const ::testing::TestParamInfo<Chip>& info)
{
    return info.param.Mcu;
}

using Bytes = std::vector<std::uint8_t>;

// The chip's matrix application, padded with code-like bytes up to size (the protocol's escaped
// bytes among them) and ending in a byte other than $FF, so its last page is written.
Bytes Image(const Chip& chip, std::uint32_t size)
{
    MemoryBuffer app(262144, true);
    LoadHexFile(std::string(QUARZEL_MATRIX_APP_DIR) + "/matrix_app_" + chip.Mcu + ".hex", app, true);
    Bytes bytes(app.Data.begin(), app.Data.begin() + app.UsedSize());
    std::uint32_t state = 11;
    for (std::uint32_t i = static_cast<std::uint32_t>(bytes.size()); i < size; ++i)
    {
        state = state * 1664525u + 1013904223u;
        bytes.push_back(static_cast<std::uint8_t>(i % 29 == 3 ? 0x13 : i % 31 == 5 ? 0xA5 : state >> 24));
    }
    if (size > 0 && bytes.size() >= size)
        bytes.back() = 0x5A;
    return bytes;
}

std::string WriteHex(const test::TempDir& folder, const Bytes& bytes)
{
    std::string text;
    for (std::size_t address = 0; address < bytes.size(); address += 16)
    {
        if (address % 0x10000 == 0)
            text += test::SegmentRecord(static_cast<int>(address >> 4)) + "\n";
        const auto from = bytes.begin() + static_cast<std::ptrdiff_t>(address);
        const auto to = bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), address + 16));
        text += test::HexRecord(0, static_cast<int>(address & 0xFFFF), Bytes(from, to)) + "\n";
    }
    return folder.Write("image.hex", text + test::EofRecord + "\n").string();
}

// What chipsim's --flash-out holds after a correct update: the flash below the bootloader up to its
// last byte that is not $FF. On a chip without a boot section word 0 is the bootloader's jump to
// itself (rjmp, wrapping round the flash), whatever the image holds there.
std::string ExpectedFlash(const Chip& chip, Bytes bytes)
{
    if (chip.BootMin == 0)
    {
        bytes.resize(std::max<std::size_t>(bytes.size(), 2), 0xFF);
        bytes[0] = static_cast<std::uint8_t>(chip.BootJump());
        bytes[1] = static_cast<std::uint8_t>(chip.BootJump() >> 8);
    }
    while (!bytes.empty() && bytes.back() == 0xFF)
        bytes.pop_back();
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> ChipArgs(const Chip& chip, const std::string& flashOut)
{
    return {"--mcu", chip.Mcu, "--app-pin", "PB1", "--flash-out", flashOut};
}

std::vector<std::string> HostArgs(const Chip& chip, const std::string& port)
{
    std::vector<std::string> args{QUARZEL_CLI_EXE,          "update", "--port", port, "--no-log", "--baud",
                                  std::to_string(chip.Baud)};
    if (chip.OnePin())
        args.push_back("--one-wire");
    return args;
}

test::CommandResult Cli(std::vector<std::string> args, const std::vector<std::string>& more)
{
    args.insert(args.end(), more.begin(), more.end());
    std::string command;
    for (const std::string& arg : args)
        command += "'" + arg + "' ";
    return test::RunCommand(command + "2>&1");
}

class ChipMatrix : public ::testing::TestWithParam<Chip>
{
  protected:
    test::TempDir Folder;
    std::string FlashOut = Folder.File("flash.bin");
    std::string ChipLog = Folder.File("chip.txt");

    // One whole update of bytes; the flash must equal them and the application must run.
    void UpdateAndCheck(test::ChipsimProcess& chip, const Bytes& bytes)
    {
        const Chip& c = GetParam();
        const std::string hex = WriteHex(Folder, bytes);
        const test::CommandResult r = Cli(HostArgs(c, chip.Port()), {hex});
        EXPECT_EQ(r.Code, 0) << r.Output << test::ReadFile(ChipLog);
        EXPECT_NE(r.Output.find("Firmware-Update erfolgreich beendet!"), std::string::npos) << r.Output;
        // Named by the host, not asked about as an unknown chip.
        EXPECT_NE(r.Output.find(c.Name), std::string::npos) << r.Output;
        EXPECT_EQ(r.Output.find("Unbekannt"), std::string::npos) << r.Output;
        EXPECT_TRUE(chip.WaitFor("APP RUNNING\n", 5000)) << chip.Output() << test::ReadFile(ChipLog);
        EXPECT_EQ(chip.Stop(), 0) << test::ReadFile(ChipLog);
        const std::string flash = test::ReadFile(FlashOut);
        const std::string expected = ExpectedFlash(c, bytes);
        EXPECT_EQ(flash.size(), expected.size());
        EXPECT_TRUE(flash == expected) << "the flash differs from the image";
    }
};

using ChipFamily = ChipMatrix;

TEST_P(ChipMatrix, WholeUpdateOfItsApplication)
{
    const Chip& c = GetParam();
    test::ChipsimProcess chip(ChipArgs(c, FlashOut), ChipLog);
    // Three pages and a bit: page 0, whole pages and a short last one.
    UpdateAndCheck(chip, Image(c, 3 * c.Page + 5));
}

INSTANTIATE_TEST_SUITE_P(Chips, ChipMatrix, ::testing::ValuesIn(test::ChipRows()), ParamName);

TEST_P(ChipFamily, ImageFillsTheUserFlashToItsLastPage)
{
    const Chip& c = GetParam();
    test::ChipsimProcess chip(ChipArgs(c, FlashOut), ChipLog);
    UpdateAndCheck(chip, Image(c, c.BootStart()));
}

TEST_P(ChipFamily, ImageOneByteLargerThanTheUserFlashIsRefused)
{
    const Chip& c = GetParam();
    test::ChipsimProcess chip(ChipArgs(c, FlashOut), ChipLog);
    const test::CommandResult r =
        Cli(HostArgs(c, chip.Port()), {WriteHex(Folder, Image(c, c.BootStart() + 1))});
    EXPECT_EQ(r.Code, 1) << r.Output;
    EXPECT_NE(r.Output.find("Flash-Speicher kleiner als Firmware-Datei"), std::string::npos) << r.Output;
    EXPECT_EQ(chip.Stop(), 0) << test::ReadFile(ChipLog);
}

TEST_P(ChipFamily, WrongPasswordGetsNoConnection)
{
    const Chip& c = GetParam();
    test::ChipsimProcess chip(ChipArgs(c, FlashOut), ChipLog);
    const test::CommandResult r = Cli(
        HostArgs(c, chip.Port()), {"--password", "Falsch", "--tries", "2", WriteHex(Folder, Image(c, 0))});
    EXPECT_EQ(r.Code, 1) << r.Output;
    EXPECT_NE(r.Output.find("Hinweis:"), std::string::npos) << r.Output;
    EXPECT_EQ(r.Output.find("Programmiere"), std::string::npos) << r.Output;
    EXPECT_EQ(chip.Stop(), 0) << test::ReadFile(ChipLog);
}

TEST_P(ChipFamily, RunBrokenOffWhileProgrammingThenTheNextSucceeds)
{
    const Chip& c = GetParam();
    // Long enough to be broken off well inside programming at the chip's rate.
    const Bytes bytes = Image(c, std::min<std::uint32_t>(c.BootStart(), c.Baud / 10));
    const std::string hex = WriteHex(Folder, bytes);
    test::ChipsimProcess chip(ChipArgs(c, FlashOut), ChipLog);
    {
        std::vector<std::string> args = HostArgs(c, chip.Port());
        args.push_back(hex);
        test::ChildProcess cli(args, test::ChildProcess::Output::Terminal);
        ASSERT_TRUE(cli.WaitFor("Programmiere", 30000)) << cli.Text();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cli.Signal(SIGINT);
        EXPECT_EQ(cli.Wait(30000), 130) << cli.Text();
        EXPECT_EQ(cli.Text().find("Programmieren erfolgreich"), std::string::npos) << cli.Text();
    }
    UpdateAndCheck(chip, bytes);
}

// One of each kind: USART megas with the old register names, 16-bit megas with large pages, megas
// beyond 64 KiB, the one-pin ATtinys, the ATtiny with a USART.
INSTANTIATE_TEST_SUITE_P(Families, ChipFamily,
                         ::testing::Values(test::FindChipRow("atmega16"), test::FindChipRow("atmega644p"),
                                           test::FindChipRow("atmega1284p"), test::FindChipRow("attiny85"),
                                           test::FindChipRow("attiny2313")),
                         ParamName);

} // namespace
} // namespace quarzel
