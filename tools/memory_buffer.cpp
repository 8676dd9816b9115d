/*
 * Allocates the firmware image, resets it and gives range-checked access to its bytes. SetByte
 * raises HighestAddress and does not lower it, so UsedSize counts any gaps below the highest
 * written byte; Clear takes it back to -1.
 */
#include "tools/memory_buffer.h"

#include "i18n/exception.h"
#include "i18n/format.h"
#include "tools/prefault_pages.h"

#include <algorithm>

namespace quarzel
{

MemoryBuffer::MemoryBuffer(std::int32_t capacity, bool clear)
{
    const auto size = static_cast<std::size_t>(std::max<std::int32_t>(capacity, 0));
    // Reserving first yields memory that nothing has written yet, so the pages can be mapped in
    // one call before resize touches them with zeros.
    Data.reserve(size);
    PrefaultPages(Data.data(), size);
    Data.resize(size, 0);
    if (clear)
        Clear();
}

void MemoryBuffer::Clear()
{
    std::fill(Data.begin(), Data.end(), FillValue);
    HighestAddress = -1;
    Loaded = false;
}

void MemoryBuffer::CheckRange(std::int32_t address) const
{
    if (address < MinAddress() || address > MaxAddress())
        throw Exception(Format("Index out of bounds (%d< %d < %d)", {MinAddress(), address, MaxAddress()}));
}

std::uint8_t MemoryBuffer::GetByte(std::int32_t address) const
{
    CheckRange(address);
    return Data[static_cast<std::size_t>(address)];
}

void MemoryBuffer::SetByte(std::int32_t address, std::uint8_t value)
{
    CheckRange(address);
    Data[static_cast<std::size_t>(address)] = value;
    if (address > HighestAddress)
        HighestAddress = address;
}

} // namespace quarzel
