#pragma once

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace quarzel::test
{

// A row of the chip table (protocol/chip_list.h), as the chip tests and benchmarks use it.
struct ChipRow
{
    std::string Mcu;
    std::string Name;
    std::uint32_t Flash;
    std::uint32_t Page;
    std::uint32_t BootMin; // 0: no boot section, the bootloader keeps word 0
    std::uint32_t Boot;
    std::string Line;
    std::uint32_t Baud;

    std::uint32_t BootStart() const { return Flash - Boot; }
    bool OnePin() const { return Line != "usart"; }
    // On a chip without a boot section, word 0 as our bootloader keeps it: rjmp to itself, round the
    // flash.
    std::uint16_t BootJump() const
    {
        const std::uint32_t words = Flash / 2;
        return static_cast<std::uint16_t>(0xC000 | (((BootStart() / 2) + words - 1) % words & 0x0FFF));
    }
};

inline void PrintTo(const ChipRow& chip, std::ostream* out)
{
    *out << chip.Mcu;
}

inline std::vector<ChipRow> ChipRows()
{
    std::vector<ChipRow> chips;
#define QUARZEL_CHIP(mcu, name, s0, s1, s2, flash, page, ram, bootMin, boot, line, clock, baud, ...)         \
    chips.push_back(ChipRow{#mcu, name, flash, page, bootMin, boot, line, baud});
#include "protocol/chip_list.h"
#undef QUARZEL_CHIP
    return chips;
}

inline ChipRow FindChipRow(const std::string& mcu)
{
    for (const ChipRow& chip : ChipRows())
        if (chip.Mcu == mcu)
            return chip;
    throw std::invalid_argument("no chip " + mcu + " in the chip table");
}

} // namespace quarzel::test
