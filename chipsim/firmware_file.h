#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarzel::chipsim
{

// A run of bytes at a flash address.
struct FlashSegment
{
    std::uint32_t Address;
    std::vector<std::uint8_t> Bytes;
};

// The flash contents of a firmware file: Intel-Hex (data, end, extended segment and extended linear
// address records) or an AVR ELF file (its loadable segments below the data space). Throws
// std::runtime_error with the file's name and what is wrong.
std::vector<FlashSegment> ReadFirmwareFile(const std::string& path);

// Lowest address and one past the highest of the segments (0, 0 when there are none).
std::uint32_t LowestAddress(const std::vector<FlashSegment>& segments);
std::uint32_t EndAddress(const std::vector<FlashSegment>& segments);

} // namespace quarzel::chipsim
