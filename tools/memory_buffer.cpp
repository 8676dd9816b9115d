#include "tools/memory_buffer.h"

#include "i18n/exception.h"
#include "i18n/format.h"

#include <algorithm>
#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace quarzel
{

namespace
{

// Maps the pages of a fresh allocation in one call. Touching them one by one costs a page fault
// per 4 KiB, which for the 256 KiB image is more than loading a whole firmware file.
void PrefaultPages([[maybe_unused]] void* start, [[maybe_unused]] std::size_t size)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t>(start) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(start) + size) & ~(page - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#endif
}

} // namespace

TMemoryBuffer::TMemoryBuffer(std::int32_t capacity, bool clear)
{
    const auto size = static_cast<std::size_t>(std::max<std::int32_t>(capacity, 0));
    Data.reserve(size);
    PrefaultPages(Data.data(), size);
    Data.resize(size, 0);
    if (clear)
        Clear();
}

void TMemoryBuffer::Clear()
{
    std::fill(Data.begin(), Data.end(), FillValue);
    HighestAddress = -1;
    Loaded = false;
}

void TMemoryBuffer::CheckRange(std::int32_t address) const
{
    if (address < MinAddress() || address > MaxAddress())
        throw Exception(Format("Index out of bounds (%d< %d < %d)", {MinAddress(), address, MaxAddress()}));
}

std::uint8_t TMemoryBuffer::GetByte(std::int32_t address) const
{
    CheckRange(address);
    return Data[static_cast<std::size_t>(address)];
}

void TMemoryBuffer::SetByte(std::int32_t address, std::uint8_t value)
{
    CheckRange(address);
    Data[static_cast<std::size_t>(address)] = value;
    if (address > HighestAddress)
        HighestAddress = address;
}

} // namespace quarzel
