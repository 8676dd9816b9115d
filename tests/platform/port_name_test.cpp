/*
 * Checks how text becomes a port name: what a user types, device paths, and values of the Windows
 * serial-port map. Parse wants the whole text to fit and ignores the case of "COM", while
 * FromMapValue picks the number out of surrounding characters and insists on capitals. Both give
 * an empty result for text they refuse; the constructor throws for a bad number.
 */
#include "platform/port_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace quarzel
{
namespace
{

// "COM<n>" as a user or a settings file gives it.
TEST(PortName, ParsesComNamesOnce)
{
    struct Case
    {
        const char* text;
        int number; // 0: not a COM name
    };
    // Leading zeros are dropped, and the number must fit an int: 2147483647 is the last one taken,
    // and one more is refused instead of wrapping round.
    const Case cases[] = {
        {"COM1", 1},
        {"COM255", 255},
        {"com7", 7},
        {"Com12", 12},
        {"cOM3", 3},
        {"COM03", 3},
        {"COM0005", 5},
        {"COM256", 256},
        {"COM4096", 4096},
        {"COM0", 0},
        {"COM00", 0},
        {"COM", 0},
        {"COM 5", 0},
        {"COM5 ", 0},
        {" COM5", 0},
        {"LPT1", 0},
        {"COM-1", 0},
        {"COMx", 0},
        {"COM1x", 0},
        {"com5x", 0},
        {"", 0},
        {"COM2147483647", 2147483647},
        {"COM2147483648", 0},
        {"COM99999999999", 0},
        {"ttyUSB0", 0},
    };
    for (const Case& c : cases)
    {
        const auto name = PortName::Parse(c.text);
        if (c.number == 0)
        {
            EXPECT_EQ(name, std::nullopt) << c.text;
            continue;
        }
        ASSERT_TRUE(name) << c.text;
        EXPECT_TRUE(name->IsCom()) << c.text;
        EXPECT_EQ(name->Number(), c.number) << c.text;
        EXPECT_EQ(name->ListedNumber(), c.number) << c.text;
        // The text is rebuilt from the number, so "com7" gives "COM7" and "COM03" gives "COM3".
        EXPECT_EQ(name->Text(), "COM" + std::to_string(c.number)) << c.text;
        EXPECT_EQ(*name, PortName(c.number)) << c.text;
    }
}

TEST(PortName, DevicePathsPassAsGiven)
{
    // A slash anywhere makes the text a path, even in "COM5/"; "ttyUSB0" without one is refused
    // above.
    for (const char* text : {"/dev/ttyUSB0", "/dev/serial/by-id/usb-Quarzel_QZ0001-if00", "./COM5", "COM5/"})
    {
        const auto name = PortName::Parse(text);
        ASSERT_TRUE(name) << text;
        EXPECT_FALSE(name->IsCom()) << text;
        EXPECT_EQ(name->Number(), 0) << text;
        EXPECT_EQ(name->Text(), text);
        EXPECT_EQ(name->DevicePath(), text);
    }
}

// The data of a value of the Windows serial-port map, as drivers write it.
TEST(PortName, ReadsTheNumberOfASerialMapValue)
{
    struct Case
    {
        std::string value;
        int number; // 0: names no port
    };
    // Blanks and tabs may stand between "COM" and the digits, and what follows the digits is
    // ignored. In "COMA COM4" the first "COM" has no number, so the search goes on and finds 4.
    const Case cases[] = {
        {"COM10", 10}, {"COM3", 3},     {"COM03X", 3},         {"xCOM 12", 12}, {"COM\t 7", 7},
        {"COM007", 7}, {"COM300", 300}, {"COMA COM4", 4},      {"com7", 0},     {"COM0", 0},
        {"LPT1", 0},   {"COM", 0},      {"COM99999999999", 0}, {"CNCA0", 0},    {"", 0},
    };
    for (const Case& c : cases)
    {
        const auto name = PortName::FromMapValue(c.value);
        if (c.number == 0)
            EXPECT_EQ(name, std::nullopt) << c.value;
        else
            EXPECT_EQ(name, PortName(c.number)) << c.value;
    }
}

TEST(PortName, NumberBelowOneIsRefused)
{
    EXPECT_THROW(PortName(0), std::invalid_argument);
    EXPECT_THROW(PortName(-3), std::invalid_argument);
}

} // namespace
} // namespace quarzel
