#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarzel
{

// A growable list of bytes: the data of a bootloader answer.
using TByteList = std::vector<std::uint8_t>;

// Decimal / two-digit upper-case hex text of each byte; Separated puts one blank between them.
std::string ByteListToDec(bool separated, const TByteList& list);
std::string ByteListToHex(bool separated, const TByteList& list);

} // namespace quarzel
