// quarzel-cli update against the emulated chip running the project's bootloader: whole updates on
// both chips and on the line variants, a wrong password, a broken run and the next one, an
// application that starts by itself, factory mode with two chips.
#include "tests/support/scoped_environment.h"
#include "tests/support/chipsim_process.h"
#include "tests/support/child_process.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/hex_records.h"
#include "tools/hex_loader.h"
#include "tools/memory_buffer.h"

#include <optional>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <stdlib.h>
#include <string>
#include <thread>
#include <vector>

namespace quarzel
{
namespace
{

const std::string Blink = std::string(QUARZEL_SOURCE_DIR) + "/examples/blink/blink.hex";

// Up to the last byte that is not $FF: what chipsim's --flash-out holds after a correct update.
std::string ExpectedFlash(const std::string& hexFile)
{
    // 262144 bytes are 256 KiB, the whole flash of the ATmega2560, so the images for the smaller
    // ATmega328P fit as well.
    MemoryBuffer image(262144, true);
    LoadHexFile(hexFile, image, true);
    std::string bytes(image.Data.begin(), image.Data.begin() + image.UsedSize());
    // Erased flash reads as $FF, so trailing $FF bytes cannot be told from bytes never written. An
    // image ending 0C 94 FF FF is expected as 0C 94, and one of nothing but $FF as an empty
    // string.
    while (!bytes.empty() && static_cast<std::uint8_t>(bytes.back()) == 0xFF)
        bytes.pop_back();
    return bytes;
}

// size bytes that look like code, with the bytes the transfer escapes ($13, $A5) among them, written
// with an extended segment record before every 64 KiB. It begins with "rjmp .", so once started it
// does nothing a check would object to.
std::string WriteImage(const test::TempDir& folder, int size)
{
    // size must be at least 3: the first two bytes hold the jump and the last one is overwritten
    // with 0x5A.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // A fixed seed gives the same image on every run, so a failure can be repeated.
    std::uint32_t state = 7;
    for (int i = 0; i < size; ++i)
    {
        state = state * 1664525u + 1013904223u;
        // Bytes 3, 32, 61... become 0x13 and bytes 5, 36, 67... 0xA5; where both patterns meet,
        // first at 873, 0x13 wins. The others take the top byte of the state, because the low bits
        // of such a generator repeat after a few steps.
        bytes[i] = static_cast<std::uint8_t>(i % 29 == 3 ? 0x13 : i % 31 == 5 ? 0xA5 : state >> 24);
    }
    // Low byte first this is the word 0xCFFF, a relative jump by -1 word: it lands on itself, and
    // the chip loops at address 0.
    bytes[0] = 0xFF;
    bytes[1] = 0xCF;
    // A last byte other than $FF keeps ExpectedFlash from trimming the image, so a lost tail shows
    // in the size too.
    bytes[static_cast<std::size_t>(size) - 1] = 0x5A;
    std::string text;
    for (int address = 0; address < size; address += 16)
    {
        // A data record carries only 16 address bits. The segment counts in units of 16 bytes:
        // address 0x10000 gives segment 0x1000 and record address 0. An image of 200 KiB gets four
        // segment records, the first at address 0.
        if (address % 0x10000 == 0)
            text += test::SegmentRecord(address >> 4) + "\n";
        const auto from = bytes.begin() + address;
        text += test::HexRecord(0, address & 0xFFFF,
                                std::vector<std::uint8_t>(from, from + std::min(16, size - address))) +
                "\n";
    }
    return folder.Write("image.hex", text + test::EofRecord + "\n").string();
}

// The arguments pass through a shell, so each is put in single quotes and must not contain one
// itself. Standard error is merged into the output, which lets the tests search one text for
// results and messages.
test::CommandResult Cli(const std::vector<std::string>& args)
{
    std::string command = QUARZEL_CLI_EXE;
    for (const std::string& arg : args)
        command += " '" + arg + "'";
    return test::RunCommand(command + " 2>&1");
}

// Takes a by value, so the caller's list stays as it was; the elements of b follow those of a.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One run of the parameterised test. Options that change the line, such as --one-wire, must stand
// in both Chip and Host, or the two ends would not speak the same way.
struct UpdateCase
{
    const char* Name;
    std::string Mcu;
    int ImageSize; // 0: examples/blink
    std::vector<std::string> Chip;
    std::vector<std::string> Host;
    bool AppPin; // the image drives PB5: APP RUNNING follows the start
};

// GoogleTest finds this by argument lookup and shows the case's name in its messages instead of
// the raw bytes of the struct.
void PrintTo(const UpdateCase& c, std::ostream* out)
{
    *out << c.Name;
}

// Only carries the parameter. Its cases run under the suite name Cases/ChipUpdate, apart from the
// plain tests of ChipUpdate below, which matters for a test filter.
class ChipUpdate : public ::testing::TestWithParam<UpdateCase>
{
};

TEST_P(ChipUpdate, FlashEqualsTheImageAndTheApplicationRuns)
{
    const UpdateCase& c = GetParam();
    test::TempDir folder;
    const std::string hex = c.ImageSize == 0 ? Blink : WriteImage(folder, c.ImageSize);
    const std::string flash = folder.File("flash.bin");
    // chipsim has to run before the host is called: its port name is known only from its first
    // line of output.
    test::ChipsimProcess chip(Join({"--mcu", c.Mcu, "--flash-out", flash}, c.Chip), folder.File("chip.txt"));

    const test::CommandResult r =
        Cli(Join({"update", "--port", chip.Port(), "--no-log"}, Join(c.Host, {hex})));
    EXPECT_EQ(r.Code, 0) << r.Output << test::ReadFile(folder.File("chip.txt"));
    EXPECT_NE(r.Output.find("Firmware-Update erfolgreich beendet!"), std::string::npos) << r.Output;
    if (c.AppPin)
    {
        EXPECT_TRUE(chip.WaitFor("APP RUNNING\n", 5000)) << chip.Output();
    }
    // The flash file is read only after chipsim has ended, so it can no longer change. Status 0
    // also means that it ended by itself on SIGTERM; death by that signal would give 143.
    EXPECT_EQ(chip.Stop(), 0) << test::ReadFile(folder.File("chip.txt"));
    const std::string written = test::ReadFile(flash);
    const std::string expected = ExpectedFlash(hex);
    EXPECT_EQ(written.size(), expected.size());
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both binaries, up to 200 KiB
    // each, on a difference.
    EXPECT_TRUE(written == expected) << "the flash differs from the image";
}

// The 200 KiB image has AppPin false since it loops on its first instruction and drives no pin.
// The names become part of the test names, so they must be unique and consist of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChipUpdate,
    ::testing::Values(
        UpdateCase{"Blink328p", "atmega328p", 0, {}, {}, true},
        UpdateCase{"Image200KiB2560", "atmega2560", 200 * 1024, {}, {}, false},
        UpdateCase{"OneWire", "atmega328p", 0, {"--one-wire"}, {"--one-wire"}, true},
        UpdateCase{"Inverted", "atmega328p", 0, {"--invert"}, {"--invert"}, true},
        UpdateCase{
            "OneWireInverted", "atmega328p", 0, {"--one-wire", "--invert"}, {"--one-wire", "--invert"}, true},
        // Switched on while the host is already sending its password frames.
        UpdateCase{"SwitchedOnDuringConnection",
                   "atmega328p",
                   0,
                   {"--power-on-after", "3000"},
                   {"--tries", "200"},
                   true}),
    [](const ::testing::TestParamInfo<UpdateCase>& info) { return std::string(info.param.Name); });

TEST(ChipUpdate, BeforeTheStartNoApplicationRuns)
{
    test::TempDir folder;
    test::ChipsimProcess chip({"--once"}, folder.File("chip.txt"));
    const test::CommandResult r = Cli({"update", "--port", chip.Port(), "--no-log", "--no-start", Blink});
    EXPECT_EQ(r.Code, 0) << r.Output;
    // The host has closed the line after its session: chipsim ends by itself.
    EXPECT_EQ(chip.Wait(10000), 0) << test::ReadFile(folder.File("chip.txt"));
    EXPECT_EQ(chip.Output().find("APP RUNNING"), std::string::npos) << chip.Output();
}

// The host's message speaks of a missing answer, not of a wrong password: with a silent chip it
// has nothing else to go by. Two tries keep the run short.
TEST(ChipUpdate, WrongPasswordIsMetWithSilence)
{
    test::TempDir folder;
    test::ChipsimProcess chip({}, folder.File("chip.txt"));
    const test::CommandResult r =
        Cli({"update", "--port", chip.Port(), "--no-log", "--password", "Falsch", "--tries", "2", Blink});
    EXPECT_EQ(r.Code, 1) << r.Output;
    EXPECT_NE(r.Output.find("Hinweis: Vom Gerät kam keine Antwort."), std::string::npos) << r.Output;
    EXPECT_EQ(chip.Stop(), 0) << test::ReadFile(folder.File("chip.txt"));
}

// One chipsim process serves both runs, so the second one meets the flash as the interrupted one
// left it.
TEST(ChipUpdate, RunBrokenOffWhileProgrammingThenTheNextSucceeds)
{
    test::TempDir folder;
    const std::string hex = WriteImage(folder, 24 * 1024);
    const std::string flash = folder.File("flash.bin");
    test::ChipsimProcess chip({"--flash-out", flash}, folder.File("chip.txt"));
    {
        test::ChildProcess cli({QUARZEL_CLI_EXE, "update", "--port", chip.Port(), "--no-log", hex},
                           test::ChildProcess::Output::Terminal);
        // ASSERT ends the test here, as a signal sent before programming began would check
        // something else.
        ASSERT_TRUE(cli.WaitFor("Programmiere", 30000)) << cli.Text();
        // Lets some of the image be programmed before the signal. The missing success message
        // below confirms that the run had not finished by then.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        cli.Signal(SIGINT);
        // 130 is 128 + 2, the usual exit code after SIGINT.
        EXPECT_EQ(cli.Wait(30000), 130) << cli.Text();
        EXPECT_EQ(cli.Text().find("Programmieren erfolgreich"), std::string::npos) << cli.Text();
    }
    const test::CommandResult r = Cli({"update", "--port", chip.Port(), "--no-log", hex});
    EXPECT_EQ(r.Code, 0) << r.Output << test::ReadFile(folder.File("chip.txt"));
    EXPECT_EQ(chip.Stop(), 0) << test::ReadFile(folder.File("chip.txt"));
    EXPECT_TRUE(test::ReadFile(flash) == ExpectedFlash(hex)) << "the flash differs from the image";
}

TEST(ChipUpdate, PresentApplicationStartsWithoutHost)
{
    test::TempDir folder;
    test::ChipsimProcess chip({"--app", Blink}, folder.File("chip.txt"));
    // The bootloader waits for a password first, about a second.
    EXPECT_TRUE(chip.WaitFor("APP RUNNING\n", 10000)) << chip.Output();
    EXPECT_EQ(chip.Stop(), 0) << test::ReadFile(folder.File("chip.txt"));
}

TEST(ChipUpdate, RegisteredAsComPort)
{
    test::TempDir folder;
    // Set before chipsim starts, because a child gets its environment at the start; chipsim and
    // the host must see the same folder. The optional allows the setting to end before the test
    // does.
    std::optional<test::ScopedEnvironment> portFolder(std::in_place, "QUARZEL_PORTS_DIR", folder.File("ports"));
    test::ChipsimProcess chip({"--com", "9", "--flash-out", folder.File("flash.bin")},
                              folder.File("chip.txt"));
    // The constructor returns after the PORT line, so the host must wait for this later line
    // before it can rely on COM9.
    EXPECT_TRUE(chip.WaitFor("COM COM9\n", 5000)) << chip.Output();
    const test::CommandResult r = Cli({"update", "--port", "COM9", "--no-log", Blink});
    portFolder.reset();
    EXPECT_EQ(r.Code, 0) << r.Output;
    EXPECT_NE(r.Output.find("COM-Port #9 öffnen..."), std::string::npos) << r.Output;
    EXPECT_EQ(chip.Stop(), 0);
    EXPECT_TRUE(test::ReadFile(folder.File("flash.bin")) == ExpectedFlash(Blink));
}

// A single host call serves both ports. Each chip has its own flash file, so an image that reached
// only one of them is noticed.
TEST(ChipUpdate, FactoryModeWithTwoChips)
{
    test::TempDir folder;
    test::ChipsimProcess first({"--flash-out", folder.File("first.bin")}, folder.File("first.txt"));
    test::ChipsimProcess second({"--flash-out", folder.File("second.bin")}, folder.File("second.txt"));
    const test::CommandResult r =
        Cli({"update", "--port", first.Port(), "--port", second.Port(), "--no-log", Blink});
    EXPECT_EQ(r.Code, 0) << r.Output;
    const std::string expected = ExpectedFlash(Blink);
    // Pointers, since each object owns a running process; the trace names the port whose check
    // failed.
    for (auto* chip : {&first, &second})
    {
        SCOPED_TRACE(chip->Port());
        EXPECT_TRUE(chip->WaitFor("APP RUNNING\n", 5000)) << chip->Output();
        EXPECT_EQ(chip->Stop(), 0);
    }
    EXPECT_TRUE(test::ReadFile(folder.File("first.bin")) == expected);
    EXPECT_TRUE(test::ReadFile(folder.File("second.bin")) == expected);
}

} // namespace
} // namespace quarzel
