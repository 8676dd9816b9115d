/*
 * Computes the line's CRC-16 and converts image bytes to and from their escaped form. Escaping and
 * its check on the receiving side derive from the same two byte values and offset, so a change to
 * either has to reach both ends of the line.
 */
#include "protocol/frame_codec.h"

#include "protocol/protocol_constants.h"

namespace quarzel
{
namespace
{
// Software flow control's XOFF: a device on such a line would stop sending on it.
constexpr std::uint8_t Xoff = 0x13;
} // namespace

std::uint16_t FrameCodec::UpdateCrc(std::uint16_t crc, std::uint8_t value)
{
    for (int bit = 0; bit < 8; ++bit)
    {
        // Low bits go first, so the value shifts right along with the CRC. From crc 0, the byte
        // 0x01 ends as 0xC0C1.
        if ((crc ^ value) & 1)
            crc = static_cast<std::uint16_t>((crc >> 1) ^ 0xA001);
        else
            crc = static_cast<std::uint16_t>(crc >> 1);
        value = static_cast<std::uint8_t>(value >> 1);
    }
    return crc;
}

// Passing an earlier result as crc continues that checksum over further bytes.
std::uint16_t FrameCodec::Crc(const std::string& bytes, std::uint16_t crc)
{
    for (char c : bytes)
        crc = UpdateCrc(crc, static_cast<std::uint8_t>(c));
    return crc;
}

bool FrameCodec::NeedsEscape(std::uint8_t value)
{
    return value == Xoff || value == EscapeByte;
}

void FrameCodec::AppendEscaped(std::string& out, std::uint8_t value)
{
    if (NeedsEscape(value))
    {
        out.push_back(static_cast<char>(EscapeByte));
        // The sum wraps to eight bits: 0x13 goes out as A5 93, but 0xA5 as A5 25.
        out.push_back(static_cast<char>(static_cast<std::uint8_t>(value + EscapeOffset)));
    }
    else
    {
        out.push_back(static_cast<char>(value));
    }
}

std::string FrameCodec::Escape(const std::string& bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes)
        AppendEscaped(out, static_cast<std::uint8_t>(c));
    return out;
}

bool FrameCodec::IsEscapedValue(std::uint8_t second)
{
    return second == static_cast<std::uint8_t>(Xoff + EscapeOffset) ||
           second == static_cast<std::uint8_t>(EscapeByte + EscapeOffset);
}

std::uint8_t FrameCodec::Unescape(std::uint8_t second)
{
    // Wraps back the same way, 0x25 to 0xA5. Any byte is converted, so validity has to be tested
    // with IsEscapedValue.
    return static_cast<std::uint8_t>(second - EscapeOffset);
}

} // namespace quarzel
