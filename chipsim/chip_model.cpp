#include "chipsim/chip_model.h"

namespace quarzel::chipsim
{

std::optional<unsigned> ChipModel::BootSizeCode(std::uint32_t address) const
{
    for (unsigned i = 0; i < BootSizes.size(); ++i)
        if (address + BootSizes[i] == FlashSize)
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
    if (name == "atmega328p")
        return ChipModel{
            "atmega328p", 32768,      128, 0x7000, {0x1E, 0x95, 0x0F}, {512, 1024, 2048, 4096}, 0xD8, 0xFF,
            0xFD,         16'000'000, 4.5, 4.5};
    if (name == "atmega2560")
        return ChipModel{
            "atmega2560", 262144,     256, 0x3E000, {0x1E, 0x98, 0x01}, {1024, 2048, 4096, 8192}, 0x98, 0xFF,
            0xFD,         16'000'000, 4.5, 4.5};
    return std::nullopt;
}

} // namespace quarzel::chipsim
