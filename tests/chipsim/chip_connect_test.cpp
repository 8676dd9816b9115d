// The bootloader's side of the connection, spoken byte by byte: a host whose next password frame
// crosses the acknowledgement on the line.
#include "tests/support/chipsim_process.h"
#include "tests/chipsim/raw_line.h"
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

} // namespace
} // namespace quarzel
