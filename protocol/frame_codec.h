#pragma once

#include <cstdint>
#include <string>

namespace quarzel
{

// The byte rules both ends of the line share: the CRC-16 the device keeps over every byte it
// receives (reflected polynomial 0xA001, start 0), and the escaping of image bytes the device would
// otherwise take for protocol bytes ($13 and $A5 become $A5 followed by the byte plus $80).
class FrameCodec
{
  public:
    static std::uint16_t UpdateCrc(std::uint16_t crc, std::uint8_t value);
    static std::uint16_t Crc(const std::string& bytes, std::uint16_t crc = 0);

    static bool NeedsEscape(std::uint8_t value);
    // Appends value as it goes on the wire.
    static void AppendEscaped(std::string& out, std::uint8_t value);
    static std::string Escape(const std::string& bytes);

    // The byte after an escape byte: whether an escape can produce it, and the image byte it stands for.
    static bool IsEscapedValue(std::uint8_t second);
    static std::uint8_t Unescape(std::uint8_t second);
};

} // namespace quarzel
