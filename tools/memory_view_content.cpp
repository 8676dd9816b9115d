/*
 * Turns a copy of the used part of a memory image into the texts of a hex grid. Fill takes the
 * bytes and the header texts and sets m_filled; row count, headers and cells are then worked out
 * from that copy on each call. After Empty both counts are 0, so the range checks make the text
 * queries return an empty string.
 */
#include "tools/memory_view_content.h"

#include "i18n/catalogue.h"

#include <algorithm>

namespace quarzel
{

namespace
{

constexpr char HexDigits[] = "0123456789ABCDEF";
constexpr int LowBytes = 8;

void AppendByteText(std::string& text, std::uint8_t value)
{
    text += HexDigits[value >> 4];
    text += HexDigits[value & 0x0F];
    text += ' ';
}

} // namespace

int MemoryViewContent::ColumnWidth(int column)
{
    if (column < 0 || column >= Columns)
        return 0;
    return ColumnWidths[static_cast<std::size_t>(column)];
}

void MemoryViewContent::Fill(const MemoryBuffer& buffer)
{
    // An unwritten buffer has HighestAddress -1 and gives size 0. The clamp keeps the copy inside
    // Data, since HighestAddress is a public field.
    const std::int32_t size = std::clamp<std::int32_t>(buffer.HighestAddress + 1, 0, buffer.Capacity());
    m_bytes.assign(buffer.Bytes(), buffer.Bytes() + size);
    m_headers = {i18n::Text(msg::rsaddress), i18n::Text(msg::rslowbytes), std::string(),
                 i18n::Text(msg::rshighbytes), i18n::Text(msg::rsdata)};
    m_filled = true;
}

void MemoryViewContent::Empty()
{
    m_bytes.clear();
    m_bytes.shrink_to_fit();
    m_headers = {};
    m_filled = false;
}

int MemoryViewContent::RowCount() const
{
    if (!m_filled)
        return 0;
    // Rounds up so that a started row counts: 17 bytes give (17 + 15) / 16 = 2 rows.
    return static_cast<int>((m_bytes.size() + BytesPerRow - 1) / BytesPerRow);
}

std::string MemoryViewContent::HeaderText(int column) const
{
    if (column < 0 || column >= ColumnCount())
        return {};
    return m_headers[static_cast<std::size_t>(column)];
}

std::string MemoryViewContent::CellText(int row, int column) const
{
    if (row < 0 || row >= RowCount() || column < 0 || column >= Columns)
        return {};
    const std::size_t first = static_cast<std::size_t>(row) * BytesPerRow;
    // Only the last row can be short: with 20 bytes, row 1 starts at 16 and holds 4.
    const int count = static_cast<int>(std::min<std::size_t>(BytesPerRow, m_bytes.size() - first));
    const std::uint8_t* bytes = m_bytes.data() + first;

    std::string text;
    switch (column)
    {
    case 0:
    {
        const auto address = static_cast<std::uint32_t>(first);
        // Six digits, highest nibble first: row 18 starts at 288 = 0x120 and reads 000120.
        for (int shift = 20; shift >= 0; shift -= 4)
            text += HexDigits[(address >> shift) & 0x0F];
        return text;
    }
    case 1:
        if (count < LowBytes)
        {
            for (int i = 0; i < count; ++i)
                AppendByteText(text, bytes[i]);
            // The row check above guarantees at least one byte here, so there is a final blank to
            // remove.
            text.pop_back();
            return text;
        }
        for (int i = 0; i < LowBytes; ++i)
            AppendByteText(text, bytes[i]);
        return text;
    case 2:
        return count >= LowBytes ? "-" : "";
    case 3:
        for (int i = LowBytes; i < count; ++i)
            AppendByteText(text, bytes[i]);
        return text;
    default:
        text.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            text += bytes[i] == 0 ? ' ' : static_cast<char>(bytes[i]);
        return text;
    }
}

} // namespace quarzel
