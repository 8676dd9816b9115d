/*
 * Builds the entries of the port and baud rate selection lists, pairing each text with the number
 * it stands for.
 */
#include "tools/port_lists.h"

#include "i18n/format.h"
#include "platform/port_name.h"

namespace quarzel
{

std::int32_t PortNumber(const PortRecord& port)
{
    const auto name = PortName::Parse(port.name);
    return name ? name->Number() : 0;
}

EntryList PortEntries(const std::vector<PortRecord>& ports)
{
    EntryList entries;
    for (const PortRecord& port : ports)
    {
        const std::int32_t number = PortNumber(port);
        // PortNumber gives 0 for a name that does not parse, so this one test drops those ports.
        if (number <= 0)
            continue;
        if (port.description.empty())
            entries.push_back({Format("COM %d", {number}), number});
        else
            entries.push_back({Format("COM %d: %s", {number, port.description}), number});
    }
    return entries;
}

void ListBaudRates(EntryList& items)
{
    // Built aside and moved in last, so items keeps its old entries if an allocation throws.
    EntryList working;
    for (std::int32_t rate : BaudRates)
        working.push_back({std::to_string(rate), rate});
    items = std::move(working);
}

} // namespace quarzel
