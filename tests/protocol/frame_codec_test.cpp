/*
 * Checks the CRC and the byte escaping of FrameCodec as pure functions, without a port or a
 * session. The CRC is tested against fixed values, in parts and by its residue; escaping is tested
 * by examples and then by a round trip over all byte values.
 */
#include "protocol/frame_codec.h"

#include "protocol/protocol_constants.h"
#include "tests/support/fake_serial_port.h"

#include <gtest/gtest.h>

#include <string>

namespace quarzel::test
{
namespace
{

TEST(FrameCodec, CrcOfKnownInputs)
{
    struct Case
    {
        std::string data;
        std::uint16_t crc;
    };
    // BB3D is the well-known check value of CRC-16/ARC. The empty row shows that the CRC starts at
    // 0 with no final inversion, and the last row ties Crc to UpdateCrc applied byte by byte.
    const Case cases[] = {
        {"123456789", 0xBB3D},
        {"abc", 0x9738},
        {"", 0x0000},
        {Bytes("A5 06"), FrameCodec::UpdateCrc(FrameCodec::UpdateCrc(0, 0xA5), 0x06)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrameCodec::Crc(c.data), c.crc) << Hex(c.data);
    // A CRC taken in two parts is the CRC of the whole.
    EXPECT_EQ(FrameCodec::Crc("6789", FrameCodec::Crc("12345")), 0xBB3D);
}

TEST(FrameCodec, ItsOwnCrcLowByteFirstBringsTheCrcToZero)
{
    for (const std::string& data : {std::string("abc"), Bytes("A5 13 00 FF 80"), std::string(300, '\xA5')})
    {
        const std::uint16_t crc = FrameCodec::Crc(data);
        // The order matters: for "abc" the CRC 9738 is appended as 38 97, and each byte cancels
        // the low half of the running value, leaving 0.
        const std::string check{static_cast<char>(crc & 0xFF), static_cast<char>(crc >> 8)};
        EXPECT_EQ(FrameCodec::Crc(check, crc), 0) << Hex(data);
    }
}

TEST(FrameCodec, EscapesOnlyTheTwoProtocolValues)
{
    struct Case
    {
        const char* plain;
        const char* wire;
    };
    // The second byte is the value with its top bit flipped: 13 gives 93 and A5 gives 25. A plain
    // 93 or 25 passes unchanged, since it means something else only after A5.
    const Case cases[] = {
        {"13", "A5 93"},
        {"A5", "A5 25"},
        {"00 11 12 14 A4 A6 FF 93 25", "00 11 12 14 A4 A6 FF 93 25"},
        {"13 A5 13", "A5 93 A5 25 A5 93"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hex(FrameCodec::Escape(Bytes(c.plain))), c.wire) << c.plain;
}

TEST(FrameCodec, EveryByteValueSurvivesEscapingAndUnescaping)
{
    // The counter is an int because a byte would wrap from 255 to 0 and the loop would not end.
    for (int v = 0; v < 256; ++v)
    {
        const auto value = static_cast<std::uint8_t>(v);
        const std::string wire = FrameCodec::Escape(std::string(1, static_cast<char>(value)));
        // Asserted rather than expected, because the lines below index into wire by this size.
        ASSERT_EQ(wire.size(), FrameCodec::NeedsEscape(value) ? 2u : 1u) << v;
        if (wire.size() == 1)
        {
            EXPECT_EQ(static_cast<std::uint8_t>(wire[0]), value) << v;
            continue;
        }
        EXPECT_EQ(static_cast<std::uint8_t>(wire[0]), EscapeByte) << v;
        const auto second = static_cast<std::uint8_t>(wire[1]);
        EXPECT_TRUE(FrameCodec::IsEscapedValue(second)) << v;
        EXPECT_EQ(FrameCodec::Unescape(second), value) << v;
    }
    // The end marker after an escape byte is no escaped value.
    EXPECT_FALSE(FrameCodec::IsEscapedValue(EndOfData));
}

} // namespace
} // namespace quarzel::test
