#pragma once

#include "platform/port_catalogue.h"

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

// The COM number of a listed port (0 for a name that is no COM<n>).
std::int32_t PortNumber(const PortRecord& port);

// The port list's entries, in the order given: "COM %d: %s" with the description, "COM %d" without
// one, each carrying its port number. Ports whose name is no COM<n> are left out.
EntryList PortEntries(const std::vector<PortRecord>& ports);

// Replaces items by the nine baud rate entries.
void ListBaudRates(EntryList& items);

} // namespace quarzel
