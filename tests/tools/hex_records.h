#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace quarzel::test
{

// One Intel-Hex record with a correct checksum, upper-case digits, no line break.
inline std::string HexRecord(int type, int address, const std::vector<std::uint8_t>& data)
{
    std::string record = ":";
    unsigned sum = 0;
    char digits[3];
    auto put = [&](unsigned byte)
    {
        std::snprintf(digits, sizeof digits, "%02X", byte & 0xFFu);
        record += digits;
        sum += byte;
    };
    put(static_cast<unsigned>(data.size()));
    put(static_cast<unsigned>(address) >> 8);
    put(static_cast<unsigned>(address));
    put(static_cast<unsigned>(type));
    for (std::uint8_t b : data)
        put(b);
    put(0x100u - (sum & 0xFFu));
    return record;
}

inline std::string SegmentRecord(int segment)
{
    return HexRecord(2, 0, {static_cast<std::uint8_t>(segment >> 8), static_cast<std::uint8_t>(segment)});
}

inline const std::string EofRecord = ":00000001FF";

// The first size bytes (a multiple of 16) as a hex file: data records of 16 bytes (a segment record
// before each further 64 KiB), then the end.
inline std::string HexFileText(const std::uint8_t* bytes, int size)
{
    std::string text;
    for (int address = 0; address < size; address += 16)
    {
        if (address > 0 && address % 0x10000 == 0)
            text += SegmentRecord(address >> 4) + "\n";
        text +=
            HexRecord(0, address & 0xFFFF, std::vector<std::uint8_t>(bytes + address, bytes + address + 16)) +
            "\n";
    }
    return text + EofRecord + "\n";
}

} // namespace quarzel::test
