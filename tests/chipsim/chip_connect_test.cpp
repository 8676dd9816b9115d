// The bootloader's side of the connection, spoken byte by byte: a host whose next password frame
// crosses the acknowledgement on the line.
#include "tests/chipsim/raw_line.h"
#include "tests/support/chipsim_process.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace quarzel
{
namespace
{

const std::string Frame("\x0DKivo\xFF", 6);

TEST(ChipConnect, NextPasswordFrameCrossingTheAcknowledgementNeverOverrunsTheReceiver)
{
    test::TempDir folder;
    test::ChipsimProcess chip({"--mcu", "atmega328p"}, folder.File("chip.txt"));
    test::RawLine line(chip.Port());
    ASSERT_TRUE(line.Open());
    std::string heard;
    for (int attempt = 0; attempt < 20 && heard.find('\xA6') == std::string::npos; ++attempt)
    {
        line.Write(Frame);
        heard = line.Read(1, 100);
    }
    ASSERT_EQ(heard, "\xA6") << "the bootloader never acknowledged the password";

    // The frame after it follows without a pause, as from a host whose listening time ran out just
    // before the acknowledgement came: its bytes reach the chip while it listens for its own echo.
    line.Write(Frame + Frame);
    EXPECT_EQ(line.Read(2, 300), "\xA6");
    line.Write("\xA5");
    EXPECT_EQ(line.Read(2, 300), "\xAA") << "no synchronisation after the crossed frame";
    EXPECT_EQ(chip.Stop(), 0) << test::ReadFile(folder.File("chip.txt"));
}

// A start command with no whole application in the flash (none yet, or a run broken off before page 0
// was written) is refused with the unknown-command byte, and the chip stays in the bootloader instead
// of running erased flash.
TEST(ChipConnect, StartWithoutApplicationIsRefusedAndTheBootloaderStays)
{
    for (const std::string mcu : {"atmega328p", "attiny85"})
    {
        SCOPED_TRACE(mcu);
        test::TempDir folder;
        test::ChipsimProcess chip({"--mcu", mcu}, folder.File("chip.txt"));
        test::RawLine line(chip.Port());
        ASSERT_TRUE(line.Open());
        std::string heard;
        for (int attempt = 0; attempt < 20 && heard.find('\xA6') == std::string::npos; ++attempt)
        {
            line.Write(Frame);
            heard += line.Read(Frame.size() + 1, 150);
        }
        ASSERT_NE(heard.find('\xA6'), std::string::npos) << "the bootloader never acknowledged the password";
        // On the one-wire line of the ATtiny the host hears its own bytes first.
        const std::string echo = mcu == "attiny85" ? std::string("\xA5") : std::string();
        line.Write("\xA5");
        EXPECT_EQ(line.Read(echo.size() + 1, 300), echo + "\xAA");
        line.Write(std::string("\xA5\x05", 2));
        EXPECT_EQ(line.Read(echo.size() * 2 + 1, 300), echo + (echo.empty() ? "" : "\x05") + "\xA7");
        // Still the bootloader: the revision query is answered.
        line.Write(std::string("\xA5\x00", 2));
        const std::string answer = line.Read(echo.size() * 2 + 5, 300);
        EXPECT_EQ(answer.substr(answer.size() >= 5 ? answer.size() - 5 : 0), "\xA8\x03\x02\x01\xAA");
        EXPECT_EQ(chip.Output().find("APP RUNNING"), std::string::npos);
        EXPECT_EQ(chip.Stop(), 0) << test::ReadFile(folder.File("chip.txt"));
    }
}

} // namespace
} // namespace quarzel
