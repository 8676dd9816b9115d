#pragma once

#include "tools/memory_buffer.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quarzel
{

// Loads an Intel-Hex file (data, end-of-file and extended segment address records) into memory.
// Throws Exception with the loader's German message on the first fault; what was written before
// the fault stays in the buffer and Loaded stays false. A missing file leaves the buffer untouched.
void LoadHexFile(const std::string& fileName, MemoryBuffer& memory, bool strict);

// The same on text already in memory (a whole file's bytes), with the same messages and line numbers.
void LoadHexText(std::string_view text, MemoryBuffer& memory, bool strict);

// sum := (sum + value) mod 256.
inline void AddChecksum(std::uint8_t& sum, std::uint8_t value)
{
    sum = static_cast<std::uint8_t>(sum + value);
}

} // namespace quarzel
