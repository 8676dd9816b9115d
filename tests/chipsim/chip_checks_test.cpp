// quarzel-chipsim's own checks, on a probe program in the boot section that does on command what
// silicon refuses, reads what simavr does not model, or stops reading its UART.
#include "tests/support/chipsim_process.h"
#include "tests/chipsim/raw_line.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace quarzel
{
namespace
{

// Opens the chip's line raw, waits until the probe echoes ("?": its UART is set up), writes the
// command and collects the answer until the expected number of bytes came (or 3 s passed: a generous
// bound for a few bytes at 115200 baud).
std::string Talk(const std::string& port, const std::string& command, std::size_t expected)
{
    test::RawLine line(port);
    EXPECT_TRUE(line.Open()) << port;
    bool ready = false;
    for (int i = 0; i < 100 && !ready; ++i)
    {
        line.Write("?");
        ready = line.Read(1, 30) == "?";
    }
    EXPECT_TRUE(ready) << "the probe never echoed";
    line.Write(command);
    return line.Read(expected, 3000);
}

std::string Probe(const std::string& mcu)
{
    return std::string(QUARZEL_CHIP_PROBE_DIR) + "/chip_probe_" + mcu + ".hex";
}

struct CheckCase
{
    const char* Name;
    std::string Mcu;
    std::string Command;
    std::string Answer;   // what the probe sends back
    std::string Reported; // what chipsim says on stderr ("" : no error)
    int Exit;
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
    test::ChipsimProcess chip({"--mcu", c.Mcu, "--bootloader", Probe(c.Mcu)}, err);
    EXPECT_EQ(Talk(chip.Port(), c.Command, c.Answer.size()), c.Answer);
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
    const std::string overruns = c.Name == std::string("UnreadBytesOverrun") ? "3" : "0";
    EXPECT_NE(reported.find("quarzel-chipsim: " + overruns + " receive overruns"), std::string::npos)
        << reported;
}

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
        CheckCase{"UnreadBytesOverrun", "atmega328p", "D12345", "d12", "", 3},
        // Beyond 64 KiB: RAMPZ and ELPM; BOOTSZ for 1 KiB is 11 there.
        CheckCase{"SignatureRow2560", "atmega2560", "S", "\x1E\x98\x01", "", 0},
        CheckCase{"HighFuse2560", "atmega2560", "F", "\x9E", "", 0},
        CheckCase{"PageWritten2560", "atmega2560", "W", "\x01", "", 0},
        CheckCase{"ReadWhileBusy2560", "atmega2560", "B", "\xFF",
                  "ERROR: read of 0x00001 in the RWW section while it is busy", 3},
        CheckCase{"EraseOfItsOwnSection2560", "atmega2560", "O", "o",
                  "ERROR: page erase at 0x3FC00 inside the bootloader's own section", 3}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.Name); });

TEST(ChipChecks, ApplicationDrivingItsPinIsAnnounced)
{
    test::TempDir folder;
    test::ChipsimProcess chip({"--bootloader", Probe("atmega328p"), "--app",
                               std::string(QUARZEL_SOURCE_DIR) + "/examples/blink/blink.hex"},
                              folder.File("stderr.txt"));
    EXPECT_FALSE(chip.WaitFor("APP RUNNING", 300)) << "the probe waits for its command";
    Talk(chip.Port(), "J", 0);
    EXPECT_TRUE(chip.WaitFor("APP RUNNING\n", 5000)) << chip.Output();
    EXPECT_EQ(chip.Stop(), 0) << test::ReadFile(folder.File("stderr.txt"));
}

} // namespace
} // namespace quarzel
