#include "chipsim/chip_model.h"

namespace quarzel::chipsim
{
namespace
{

// The write times are the datasheets' upper limits (3.7 to 4.5 ms on every chip of the table).
constexpr double PageMs = 4.5;

ChipModel Make(const char* mcu, const char* name, std::uint8_t s0, std::uint8_t s1, std::uint8_t s2,
               std::uint32_t flash, std::uint32_t page, std::uint32_t bootMin, std::uint32_t boot,
               const char* line, std::uint32_t clock, std::uint32_t baud, std::uint8_t low, std::uint8_t high,
               std::uint8_t extended)
{
    ChipModel m;
    m.Name = mcu;
    m.DisplayName = name;
    m.FlashSize = flash;
    m.PageSize = page;
    m.BootSizes = {bootMin, 2 * bootMin, 4 * bootMin, 8 * bootMin};
    // The largest boot section is the no-read-while-write section; a chip without one has no
    // read-while-write section at all: every page operation halts the CPU.
    m.NrwwStart = bootMin ? flash - 8 * bootMin : 0;
    m.Signature = {s0, s1, s2};
    m.BootloaderSize = boot;
    m.Line = line;
    m.Baud = baud;
    m.HighFuseBase = high;
    m.LowFuse = low;
    m.ExtendedFuse = extended;
    m.ClockHz = clock;
    m.PageEraseMs = PageMs;
    m.PageWriteMs = PageMs;
    return m;
}

std::vector<ChipModel> Table()
{
    std::vector<ChipModel> chips;
#define QUARZEL_CHIP(mcu, name, s0, s1, s2, flash, page, ram, bootMin, boot, line, clock, baud, low, high,   \
                     ext)                                                                                    \
    chips.push_back(                                                                                         \
        Make(#mcu, name, s0, s1, s2, flash, page, bootMin, boot, line, clock, baud, low, high, ext));
#include "protocol/chip_list.h"
#undef QUARZEL_CHIP
    return chips;
}

const std::vector<ChipModel>& Chips()
{
    static const std::vector<ChipModel> chips = Table();
    return chips;
}

} // namespace

std::optional<unsigned> ChipModel::BootSizeCode(std::uint32_t address) const
{
    for (unsigned i = 0; i < BootSizes.size(); ++i)
        if (BootSizes[i] != 0 && address + BootSizes[i] == FlashSize)
            return 3 - i;
    return std::nullopt;
}

std::uint8_t ChipModel::HighFuse(std::uint32_t bootAddress) const
{
    const unsigned code = BootSizeCode(bootAddress).value_or(0);
    // BOOTRST programmed (0): the reset vector is the boot section's start.
    return static_cast<std::uint8_t>(HighFuseBase | (code << 1));
}

std::optional<ChipModel> FindChipModel(const std::string& name)
{
    for (const ChipModel& chip : Chips())
        if (chip.Name == name)
            return chip;
    return std::nullopt;
}

std::vector<std::string> ChipModelNames()
{
    std::vector<std::string> names;
    for (const ChipModel& chip : Chips())
        names.push_back(chip.Name);
    return names;
}

} // namespace quarzel::chipsim
