// quarzel-chipsim's own checks, on a probe program in the boot section (an ATmega's, or an ATtiny's
// virtual one) that does on command what silicon refuses or does differently from simavr, reads what
// simavr does not model, stops reading its UART, or talks on a bit-banged pin.
#include "chipsim/chip_model.h"
#include "tests/chipsim/raw_line.h"
#include "tests/support/child_process.h"
#include "tests/support/chipsim_process.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/hex_records.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace quarzel
{
namespace
{

bool OneWire(const std::string& mcu)
{
    return chipsim::FindChipModel(mcu)->SoftwareUart();
}

// Opens the chip's line raw, waits until the probe answers $FF (its line is set up; on one wire the
// host hears its own $FF first), writes the command and collects the answer until the expected number
// of bytes came (or 3 s passed: a generous bound for a few bytes at the table's rates). On one wire
// the answer begins with the command's echo. $FF has a single falling edge: a probe that misses it
// while it starts hears nothing, and a transmitter with its bit time off still sends it right.
std::string Talk(const std::string& port, const std::string& command, std::size_t expected, bool oneWire)
{
    test::RawLine line(port);
    EXPECT_TRUE(line.Open()) << port;
    const std::string ready(oneWire ? 2 : 1, '\xFF');
    bool answered = false;
    for (int i = 0; i < 100 && !answered; ++i)
    {
        line.Write("\xFF");
        answered = line.Read(ready.size(), 30) == ready;
    }
    EXPECT_TRUE(answered) << "the probe never answered";
    line.Write(command);
    return line.Read(expected, 3000);
}

std::string Probe(const std::string& name)
{
    return std::string(QUARZEL_CHIP_PROBE_DIR) + "/chip_probe_" + name + ".hex";
}

struct CheckCase
{
    const char* Name;
    std::string Mcu;
    std::string Command;
    std::string Answer;   // what the probe sends back (on one wire the host hears the command first)
    std::string Reported; // what chipsim says on stderr ("" : no error)
    int Exit;
    int LineErrors = 0;      // receive overruns, or on a pin framing errors
    std::string ProbeName{}; // empty: the probe for Mcu
};

void PrintTo(const CheckCase& c, std::ostream* out)
{
    *out << c.Name;
}

class ChipChecks : public ::testing::TestWithParam<CheckCase>
{
};

TEST_P(ChipChecks, SiliconRulesAndModelGaps)
{
    const CheckCase& c = GetParam();
    test::TempDir folder;
    const std::string err = folder.File("stderr.txt");
    const bool oneWire = OneWire(c.Mcu);
    test::ChipsimProcess chip(
        {"--mcu", c.Mcu, "--bootloader", Probe(c.ProbeName.empty() ? c.Mcu : c.ProbeName)}, err);
    const std::string expected = (oneWire ? c.Command : "") + c.Answer;
    EXPECT_EQ(Talk(chip.Port(), c.Command, expected.size(), oneWire), expected);
    // What the probe does after its answer may still be running.
    for (int i = 0;
         i < 300 && !c.Reported.empty() && test::ReadFile(err).find(c.Reported) == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(chip.Stop(), c.Exit);
    const std::string reported = test::ReadFile(err);
    if (c.Reported.empty())
        EXPECT_EQ(reported.find("ERROR"), std::string::npos) << reported;
    else
        EXPECT_NE(reported.find(c.Reported), std::string::npos) << reported;
    const std::string summary = "quarzel-chipsim: " + std::to_string(c.LineErrors) +
                                (oneWire ? " framing errors" : " receive overruns");
    EXPECT_NE(reported.find(summary), std::string::npos) << reported;
    if (oneWire)
    {
        EXPECT_NE(reported.find(", 0 collisions"), std::string::npos) << reported;
    }
}

// 16 bytes of every bit pattern's kind, after the command that makes the probe send them back.
const std::string Exchange = std::string("T\x00\xFF\x55\xAA\x01\x80\x7F\xFE", 9) + "Quarzel!";
// A reset while the host sends: the rest of its bytes (all $FF, which no receiver can mistake for
// another frame's start) still go out and come back.
const std::string ResetWhileSending = "R" + std::string(150, '\xFF');

INSTANTIATE_TEST_SUITE_P(
    Cases, ChipChecks,
    ::testing::Values(
        // One frame per byte: a burst of 64 bytes is echoed whole, none overruns.
        CheckCase{"BurstEchoedWithoutOverrun", "atmega328p", std::string(64, 'a'), std::string(64, 'a'), "",
                  0},
        CheckCase{"SignatureRow", "atmega328p", "S", "\x1E\x95\x0F", "", 0},
        // BOOTSZ for 1 KiB (10), BOOTRST programmed, SPIEN programmed.
        CheckCase{"HighFuse", "atmega328p", "F", "\xDC", "", 0},
        CheckCase{"PageWrittenWaitedForAndReEnabled", "atmega328p", "W", "\x01", "", 0},
        CheckCase{"ReadWhileBusy", "atmega328p", "B", "\xFF",
                  "ERROR: read of 0x00001 in the RWW section while it is busy", 3},
        CheckCase{"ReadBeforeReEnabled", "atmega328p", "N", "\xFF",
                  "ERROR: read of 0x00001 in the RWW section while it is not re-enabled (RWWSRE)", 3},
        CheckCase{"JumpBeforeReEnabled", "atmega328p", "X", "x",
                  "ERROR: execution in the RWW section while it is not re-enabled (RWWSRE) (PC 0x00000", 3},
        CheckCase{"EraseOfItsOwnSection", "atmega328p", "O", "o",
                  "ERROR: page erase at 0x07C00 inside the bootloader's own section", 3},
        // 5 ms without reading: two bytes wait in the receive buffer, the next three are lost.
        CheckCase{"UnreadBytesOverrun", "atmega328p", "D12345", "d12", "", 3, 3},
        // Beyond 64 KiB: RAMPZ and ELPM; BOOTSZ for 1 KiB is 11 there.
        CheckCase{"SignatureRow2560", "atmega2560", "S", "\x1E\x98\x01", "", 0},
        CheckCase{"HighFuse2560", "atmega2560", "F", "\x9E", "", 0},
        CheckCase{"PageWritten2560", "atmega2560", "W", "\x01", "", 0},
        CheckCase{"ReadWhileBusy2560", "atmega2560", "B", "\xFF",
                  "ERROR: read of 0x00001 in the RWW section while it is busy", 3},
        CheckCase{"EraseOfItsOwnSection2560", "atmega2560", "O", "o",
                  "ERROR: page erase at 0x3FC00 inside the bootloader's own section", 3},
        CheckCase{"WatchdogReset328", "atmega328p", "R", "!", "", 0},
        // ATtinys: the bootloader in the virtual boot section, word 0 jumping there; PB0 bit-banged at
        // the table's rate on one wire (the 2313 has a USART).
        CheckCase{"PinCarriesBytesBothWays", "attiny85", Exchange, Exchange.substr(1), "", 0},
        CheckCase{"PinCarriesBytesBothWays24", "attiny24", Exchange, Exchange.substr(1), "", 0},
        CheckCase{"UsartCarriesBytesBothWays2313", "attiny2313", Exchange, Exchange.substr(1), "", 0},
        // Its transmitter timed for a rate 8 % low: the host finds data in the stop bit of the answer
        // to '?' and reads 0.
        CheckCase{"SlowChipFramingError", "attiny85", "?", std::string(1, '\0'), "", 3, 1, "attiny85_slow"},
        // RJMP with the program counter wrapping at the end of the flash.
        CheckCase{"ResetVectorJumpsToBootloader", "attiny85", "Z", "\xFF\xCD", "", 0},
        CheckCase{"ResetVectorJumpsToBootloader24", "attiny24", "Z", "\xFF\xC1", "", 0},
        CheckCase{"SignatureRowTiny", "attiny85", "S", "\x1E\x93\x0B", "", 0},
        CheckCase{"HighFuseTiny", "attiny85", "F", "\xDF", "", 0},
        CheckCase{"PageWriteHaltsTheCpu", "attiny85", "W", "h\x01", "", 0},
        CheckCase{"PageWriteHaltsTheCpu2313", "attiny2313", "W", "h\x01", "", 0},
        CheckCase{"WriteIntoTheBootloader", "attiny85", "O", "o",
                  "ERROR: page erase at 0x01C00 on the bootloader's code in its virtual boot section (from "
                  "0x01C00)",
                  3},
        // A page of the virtual boot section without code is the bootloader's own to write.
        CheckCase{"BootloaderDataPage", "attiny85", "V", "\x01", "", 0},
        // Silicon ANDs the second write into the first: $0F & $F0.
        CheckCase{
            "WriteWithoutErase", "attiny85", "U", std::string(1, '\0'),
            "ERROR: page write at 0x00040 onto a page not erased since its last write; silicon ANDs the "
            "page buffer into the old contents: 64 bytes differ from the buffer",
            3},
        // The erase takes the page the address is in, nothing of the next one.
        CheckCase{"EraseAtNoPageStart", "attiny85", "A", "\xFF\x01", "", 0},
        CheckCase{"WatchdogReset", "attiny85", "R", "!", "", 0},
        CheckCase{"WatchdogResetWhileHostSends", "attiny85", ResetWhileSending, "!", "", 0},
        CheckCase{"WatchdogResetWhileHostSends2313", "attiny2313", ResetWhileSending, "!", "", 0}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.Name); });

TEST(ChipChecks, ApplicationDrivingItsPinIsAnnounced)
{
    test::TempDir folder;
    test::ChipsimProcess chip({"--bootloader", Probe("atmega328p"), "--app",
                               std::string(QUARZEL_SOURCE_DIR) + "/examples/blink/blink.hex"},
                              folder.File("stderr.txt"));
    EXPECT_FALSE(chip.WaitFor("APP RUNNING", 300)) << "the probe waits for its command";
    Talk(chip.Port(), "J", 0, false);
    EXPECT_TRUE(chip.WaitFor("APP RUNNING\n", 5000)) << chip.Output();
    EXPECT_EQ(chip.Stop(), 0) << test::ReadFile(folder.File("stderr.txt"));
}

// On an ATtiny the start through word 0 into the bootloader is no application start; the jump from
// the bootloader to an application below it is.
TEST(ChipChecks, TinyApplicationStartIsAnnounced)
{
    test::TempDir folder;
    // At 0x100: SBI DDRB,5; RJMP .-2
    const std::string app =
        test::HexRecord(0, 0x100, {0xBD, 0x9A, 0xFF, 0xCF}) + "\n" + test::EofRecord + "\n";
    const std::string err = folder.File("stderr.txt");
    test::ChipsimProcess chip({"--mcu", "attiny85", "--bootloader", Probe("attiny85"), "--app",
                               folder.Write("app.hex", app).string(), "--log"},
                              err);
    Talk(chip.Port(), "", 0, true);
    EXPECT_EQ(test::ReadFile(err).find("application started"), std::string::npos) << test::ReadFile(err);
    Talk(chip.Port(), "J", 1, true);
    EXPECT_TRUE(chip.WaitFor("APP RUNNING\n", 5000)) << chip.Output();
    EXPECT_EQ(chip.Stop(), 0) << test::ReadFile(err);
    EXPECT_NE(test::ReadFile(err).find("application started"), std::string::npos) << test::ReadFile(err);
}

// A word 0 that the flash image brings is the reset vector as it stands: here it jumps straight to an
// application, and the bootloader never runs.
TEST(ChipChecks, TinyWordZeroOfTheImageIsKept)
{
    test::TempDir folder;
    // 0: RJMP 0x100; 0x100: SBI DDRB,5; RJMP .-2
    const std::string app = test::HexRecord(0, 0, {0x7F, 0xC0}) + "\n" +
                            test::HexRecord(0, 0x100, {0xBD, 0x9A, 0xFF, 0xCF}) + "\n" + test::EofRecord +
                            "\n";
    test::ChipsimProcess chip({"--mcu", "attiny85", "--bootloader", Probe("attiny85"), "--app",
                               folder.Write("app.hex", app).string()},
                              folder.File("stderr.txt"));
    EXPECT_TRUE(chip.WaitFor("APP RUNNING\n", 5000)) << chip.Output();
    EXPECT_EQ(chip.Stop(), 0) << test::ReadFile(folder.File("stderr.txt"));
}

TEST(ChipChecks, TinySetupsThatCannotRunAreRefused)
{
    test::TempDir folder;
    const std::string exe = QUARZEL_CHIPSIM_EXE;
    const std::string tiny = Probe("attiny85");
    const std::string intoBoot =
        folder.Write("big.hex", test::HexRecord(0, 0x1BFF, {1, 2}) + "\n" + test::EofRecord + "\n").string();
    const struct
    {
        std::string Args;
        std::string Says;
    } cases[] = {
        {"--mcu attiny85 --bootloader " + tiny + " --boot-address 0x1B00",
         "boot address 0x01B00 is not in the virtual boot section of the attiny85 (0x01C00 to the end of the "
         "flash)"},
        {"--mcu attiny24 --bootloader " + tiny,
         "boot address 0x01C00 is not in the virtual boot section of the attiny24 (0x00400"},
        {"--mcu attiny85 --bootloader " + tiny + " --app " + intoBoot,
         "the application reaches into the boot section at 0x01C00"},
        // The USART's rate is the firmware's setting.
        {"--mcu attiny2313 --bootloader " + Probe("attiny2313") + " --baud 9600", "--baud"},
    };
    for (const auto& c : cases)
    {
        const test::CommandResult r = test::RunCommand("timeout 10 " + exe + " " + c.Args + " 2>&1");
        EXPECT_EQ(r.Code, 2) << c.Args << "\n" << r.Output;
        EXPECT_NE(r.Output.find(c.Says), std::string::npos) << c.Args << "\n" << r.Output;
    }
}

} // namespace
} // namespace quarzel
