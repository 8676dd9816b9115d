#pragma once

#include <cstdint>
#include <vector>

namespace quarzel
{

// The firmware image: a fixed-capacity byte array indexed by address from 0; bytes that no record
// wrote hold FillValue.
class MemoryBuffer
{
  public:
    static constexpr std::uint8_t FillValue = 0xFF;

    // Allocates capacity bytes, all 0; then Clear() when clear is true.
    MemoryBuffer(std::int32_t capacity, bool clear);

    void Clear();
    // Range-checked; an address outside MinAddress..MaxAddress throws Exception
    // "Index out of bounds (%d< %d < %d)" and changes nothing.
    std::uint8_t GetByte(std::int32_t address) const;
    void SetByte(std::int32_t address, std::uint8_t value);

    std::int32_t MinAddress() const { return 0; }
    std::int32_t MaxAddress() const { return static_cast<std::int32_t>(Data.size()) - 1; }
    std::int32_t UsedSize() const { return HighestAddress + 1; }
    std::int32_t Capacity() const { return static_cast<std::int32_t>(Data.size()); }

    // Direct view of the bytes for bulk readers (loader fast path, memory view, transfer).
    const std::uint8_t* Bytes() const { return Data.data(); }

    std::vector<std::uint8_t> Data;
    std::int32_t HighestAddress = -1;
    bool Loaded = false;
    // Owned by the memory view: 1 when the view must be rebuilt. Clear() leaves it alone.
    std::int32_t ViewOutdated = 0;

  private:
    void CheckRange(std::int32_t address) const;
};

} // namespace quarzel
