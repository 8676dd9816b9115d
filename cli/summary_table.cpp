/*
 * Lays out the results of a multi-port run as plain text, in two passes. The first turns the
 * header and each result into a row of cells; the second measures the columns and joins the cells,
 * since a column's width is known only once its longest cell exists. With repeat, two count
 * columns go in before the message, in the header and the rows alike.
 */
#include "cli/summary_table.h"

#include "cli/display_text.h"
#include "i18n/catalogue.h"

#include <algorithm>
#include <cstdio>

namespace quarzel::cli
{
namespace
{

std::string Verdict(const PortResult& r)
{
    if (r.Outcome == UpdateOutcome::Interrupted)
        return i18n::Text(msg::rsresultinterrupted);
    return r.Ok() ? i18n::Text(msg::rsresultok) : i18n::Text(msg::rsresultfailed);
}

std::string FirstLine(const std::string& text)
{
    // Text without a line break comes back whole, as substr stops at the end. A second line would
    // break the layout of one row per port.
    return text.substr(0, text.find_first_of("\r\n"));
}

} // namespace

std::string SummaryTable::Text(const std::vector<PortResult>& results, bool repeat)
{
    std::vector<std::vector<std::string>> rows;
    // One flag per column, true for right-aligned numbers. It must grow in step with the header,
    // because its size also sets how many widths there are.
    std::vector<bool> right = {false, false, true, true};
    rows.push_back({i18n::Text(msg::rstableport), i18n::Text(msg::rstableresult),
                    i18n::Text(msg::rstablebytes), i18n::Text(msg::rstabletime)});
    if (repeat)
    {
        rows.back().push_back(i18n::Text(msg::rstablesucceeded));
        rows.back().push_back(i18n::Text(msg::rstablefailed));
        right.push_back(true);
        right.push_back(true);
    }
    rows.back().push_back(i18n::Text(msg::rstablemessage));
    right.push_back(false);

    for (const PortResult& r : results)
    {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f s", r.Seconds);
        rows.push_back(
            {EscapeControls(r.Port, false), Verdict(r), std::to_string(r.Facts.BytesWritten), seconds});
        if (repeat)
        {
            rows.back().push_back(std::to_string(r.Succeeded));
            rows.back().push_back(std::to_string(r.Failed));
        }
        rows.back().push_back(EscapeControls(FirstLine(r.Message), false));
    }

    std::vector<std::size_t> widths(right.size(), 0);
    for (const auto& row : rows)
        for (std::size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], DisplayWidth(row[i]));
    std::string text;
    for (const auto& row : rows)
    {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i)
        {
            const bool last = i + 1 == row.size();
            // The message comes last and is not padded, so long messages do not widen the other
            // lines.
            line += last ? row[i] : PadToWidth(row[i], widths[i], right[i]) + "  ";
        }
        text += line + "\n";
    }
    return text;
}

} // namespace quarzel::cli
