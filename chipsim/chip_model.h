#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarzel::chipsim
{

// What chipsim needs to know of a chip beyond simavr's model: the flash layout, the signature row,
// the fuse values a board with our bootloader has, and the datasheet's self-programming times.
struct ChipModel
{
    std::string Name;        // as on the command line and for simavr
    std::string DisplayName; // as the host names it
    std::uint32_t FlashSize; // bytes
    std::uint32_t PageSize;  // bytes
    std::uint32_t NrwwStart; // byte address: below it the section that is unreadable while written
    std::array<std::uint8_t, 3> Signature;
    // Boot section sizes in bytes for BOOTSZ = 3, 2, 1, 0; all 0 on a chip without a boot section.
    std::array<std::uint32_t, 4> BootSizes;
    std::uint32_t BootloaderSize; // bytes our bootloader takes at the top of the flash
    std::string Line;             // "usart", or the pin of a software UART ("PB0")
    std::uint32_t Baud;           // the bootloader build's default rate
    std::uint8_t HighFuseBase;    // the high fuse without BOOTSZ and BOOTRST
    std::uint8_t LowFuse;
    std::uint8_t ExtendedFuse;
    std::uint32_t ClockHz;
    // Page erase and page write each take at most 4.5 ms (datasheet: 3.7 to 4.5 ms).
    double PageEraseMs;
    double PageWriteMs;

    bool HasBootSection() const { return BootSizes[0] != 0; }
    bool SoftwareUart() const { return Line != "usart"; }
    // The BOOTSZ value whose boot section starts at address; empty when none does.
    std::optional<unsigned> BootSizeCode(std::uint32_t address) const;
    // The high fuse with BOOTSZ for a boot section at bootAddress and BOOTRST programmed.
    std::uint8_t HighFuse(std::uint32_t bootAddress) const;
};

// The chips chipsim emulates: those of protocol/chip_list.h; empty for any other name.
std::optional<ChipModel> FindChipModel(const std::string& name);
// Their names, in the table's order.
std::vector<std::string> ChipModelNames();

} // namespace quarzel::chipsim
