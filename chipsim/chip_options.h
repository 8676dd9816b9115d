#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quarzel::chipsim
{

// The emulated chip, its line and how chipsim runs.
struct ChipOptions
{
    std::string Mcu = "atmega328p";
    std::string Bootloader;                   // Intel-Hex or ELF; empty: the project's own build
    std::optional<std::uint32_t> BootAddress; // empty: the bootloader file's lowest address
    std::string Application;                  // Intel-Hex loaded at 0 (empty: none)
    std::optional<double> PageEraseMs;        // empty: the datasheet's
    std::optional<double> PageWriteMs;        // empty: the datasheet's
    int ComNumber = 0;                        // register the pseudo-terminal as COM<n> (0: not)
    std::optional<std::uint32_t> Baud;        // a pin-level line's rate (empty: the chip table's)
    bool OneWire = false;                     // both ends hear both transmitters (always on a pin)
    bool Invert = false;                      // every byte is complemented on the line, both ways
    int PowerOnAfterMs = 0;                   // the chip is unpowered until then
    char AppPort = 'B';                       // APP RUNNING when the application drives this pin
    int AppPin = 5;
    std::string FlashOut; // write the application flash here
    bool Once = false;    // end after one session
    bool Log = false;     // trace the line on stderr
};

} // namespace quarzel::chipsim
