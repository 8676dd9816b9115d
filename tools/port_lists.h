#pragma once

#include "platform/registry_reader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quarzel
{

// An entry of a selection list: its text and the integer the list attaches to it.
struct ListEntry
{
    std::string Text;
    std::int32_t Value = 0;

    bool operator==(const ListEntry&) const = default;
};

using EntryList = std::vector<ListEntry>;

// The selectable baud rates, in list order.
inline constexpr std::int32_t BaudRates[] = {4800, 9600, 14400, 19200, 28800, 38400, 57600, 115200, 128000};

// Values under the serial-port map; -1 when the map cannot be opened, 0 when its information
// cannot be read.
std::int32_t GetComPortCount(RegistryReader& registry);

// Replaces items by "COM %d: %s" / "COM %d" entries sorted by port number. A registry error while
// the list is built propagates and leaves items empty.
void ListComPorts(RegistryReader& registry, EntryList& items);

// Depth-first search below keyPath (ends with "\") for the device whose "PortName" is portName.
std::string FindFriendlyName(RegistryReader& registry, const std::string& keyPath,
                             const std::string& portName);

// -1, 0 or 1 comparing the integers attached to two entries.
int ComparePortNumbers(const EntryList& list, std::size_t index1, std::size_t index2);

// Replaces items by the nine baud rate entries.
void ListBaudRates(EntryList& items);

// The port number in a port name ("COM3" -> 3, "COM03" -> 3); -1 for names without one.
std::int32_t ParsePortNumber(const std::string& portName);

} // namespace quarzel
