/*
 * Adds the ports subcommand, which prints the ports found at that moment, one per line or with
 * --long as a table. PrintTable builds every row before it prints the first, because a column's
 * width depends on all its cells, and it escapes the cells before measuring them, so the widths
 * fit what is printed. When there is no port, the command ends with an exit code by way of
 * CLI::RuntimeError.
 */
#include "cli/commands.h"
#include "cli/display_text.h"

#include "i18n/catalogue.h"
#include "platform/port_catalogue.h"
#include "tools/port_identity.h"
#include "tools/port_lists.h"

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

namespace quarzel::cli
{
namespace
{

// Characters, not bytes: labels and names may hold umlauts.
std::size_t DisplayWidth(const std::string& text)
{
    // In UTF-8 the bytes of the form 10xxxxxx continue a character and are not counted: "für" has
    // 4 bytes and gives 3.
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Port, VID:PID, serial number, manufacturer and product; "-" where a port has nothing to say.
void PrintTable(const std::vector<PortRecord>& ports)
{
    using Row = std::vector<std::string>;
    // The headings are an ordinary first row: they count for the widths, and the table has a front
    // row to size them by.
    std::vector<Row> rows = {{"Port", "VID:PID", i18n::Text(msg::rsportserial),
                              i18n::Text(msg::rsportmanufacturer), i18n::Text(msg::rsportproduct)}};
    // A cell is one line: what a device reports goes out escaped.
    const auto cell = [](const std::string& text)
    { return text.empty() ? std::string("-") : EscapeControls(text, false); };
    for (const PortRecord& port : ports)
    {
        Row row{EscapeControls(port.name, false)};
        // Both branches add four cells. Each row must have as many as the headings, since the
        // widths are indexed by cell.
        if (port.usb)
            for (const std::string& text :
                 {VidPidText(*port.usb), port.usb->Serial, port.usb->Manufacturer, port.usb->Product})
                row.push_back(cell(text));
        else
            row.insert(row.end(), 4, "-");
        rows.push_back(std::move(row));
    }
    std::vector<std::size_t> widths(rows.front().size(), 0);
    for (const Row& row : rows)
        for (std::size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], DisplayWidth(row[i]));
    for (const Row& row : rows)
    {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i)
        {
            line += row[i];
            // Two blanks separate the columns: "COM5" in a column 7 wide is followed by 7 - 4 + 2
            // = 5. The last cell gets none, so lines do not end in blanks.
            if (i + 1 < row.size())
                line += std::string(widths[i] - DisplayWidth(row[i]) + 2, ' ');
        }
        std::cout << line << '\n';
    }
}

void RunPorts(bool longForm)
{
    const std::vector<PortRecord> ports = ListPorts();
    if (ports.empty())
    {
        // On the error stream, so that a script reading the list gets no text that is not a port.
        std::cerr << i18n::Text(msg::rscomerrnoport) << '\n' << i18n::Text(msg::rscominfonoport) << '\n';
        throw CLI::RuntimeError(ExitFailed);
    }
    if (longForm)
    {
        PrintTable(ports);
        return;
    }
    for (const ListEntry& entry : PortEntries(ports))
        std::cout << EscapeControls(entry.Text, false) << '\n';
}

} // namespace

void AddPortsCommand(CLI::App& app)
{
    CLI::App* cmd = app.add_subcommand("ports", msg::rshelpports.name);
    // On the heap and shared with the callback, because parsing sets and reads the flag after this
    // function has returned.
    auto longForm = std::make_shared<bool>(false);
    cmd->add_flag("--long", *longForm, msg::rshelplong.name);
    cmd->callback([longForm] { RunPorts(*longForm); });
}

} // namespace quarzel::cli
