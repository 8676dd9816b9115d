#pragma once

#include "protocol/protocol_constants.h"
#include "tools/memory_buffer.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace quarzel::test
{

// An image of size bytes that looks like code, with the bytes the transfer escapes ($13, $A5)
// sprinkled in, and a gap of unwritten $FF.
inline std::unique_ptr<MemoryBuffer> MakeTestImage(int size, std::uint32_t seed = 1)
{
    auto image = std::make_unique<MemoryBuffer>(MaxMemorySize, true);
    std::uint32_t state = seed;
    for (int address = 0; address < size; ++address)
    {
        state = state * 1664525u + 1013904223u;
        std::uint8_t value = static_cast<std::uint8_t>(state >> 24);
        if (address % 37 == 5)
            value = 0x13;
        else if (address % 41 == 7)
            value = 0xA5;
        if (address > size / 2 && address < size / 2 + 40)
            continue;
        image->SetByte(address, value);
    }
    image->SetByte(size - 1, 0x5A);
    image->Loaded = true;
    return image;
}

inline std::string ImageBytes(const MemoryBuffer& image)
{
    return std::string(image.Data.begin(), image.Data.begin() + image.UsedSize());
}

} // namespace quarzel::test
