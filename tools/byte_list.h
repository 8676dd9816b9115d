#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarzel
{

// A growable list of bytes: the data of a bootloader answer.
using ByteList = std::vector<std::uint8_t>;

// Decimal / two-digit upper-case hex text of each byte; Separated puts one blank between them.
std::string ByteListToDec(bool separated, const ByteList& list);
std::string ByteListToHex(bool separated, const ByteList& list);

} // namespace quarzel
