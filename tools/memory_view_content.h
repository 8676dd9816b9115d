#pragma once

#include "tools/memory_buffer.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quarzel
{

// What the memory view grid holds: five columns (address, low bytes, separator, high bytes,
// characters), one data row per started block of 16 bytes. Rows are computed on demand from a copy
// of the image taken by Fill, so later changes to the buffer show only after the next Fill.
class MemoryViewContent
{
  public:
    static constexpr int Columns = 5;
    static constexpr int BytesPerRow = 16;
    static constexpr int DataRowHeight = 18;
    static constexpr std::array<int, Columns> ColumnWidths = {55, 170, 15, 175, 120};

    // Width in pixels of a column of the filled grid; 0 outside 0..4.
    static int ColumnWidth(int column);

    // Copies bytes 0..HighestAddress and the header texts (catalogue texts at this moment).
    // A buffer with nothing written gives five columns and no data rows.
    void Fill(const MemoryBuffer& buffer);
    // The emptied grid: no columns and no rows.
    void Empty();

    bool IsEmpty() const { return !m_filled; }
    // 0 when empty, else 5.
    int ColumnCount() const { return m_filled ? Columns : 0; }
    // Data rows, the header row not counted: ceil(size / 16).
    int RowCount() const;
    // Bytes captured by the last Fill (HighestAddress + 1 at that moment).
    std::int32_t Size() const { return static_cast<std::int32_t>(m_bytes.size()); }

    // Header of a column: "Adresse", "Low-Bytes", "", "High-Bytes", "Daten"; empty when out of range
    // or when the content is empty.
    std::string HeaderText(int column) const;

    // Text of a data cell, exactly as the fill writes it:
    // 0: "000010"; 1: "00 11 ... 77 " (24 chars) or, for a row below 8 bytes, all byte texts
    // without the final blank; 2: "-" for rows of 8 bytes or more, else ""; 3: the byte texts after
    // the eighth ("" for a row of 8 bytes); 4: one char per byte, byte 0 as a blank, every other byte
    // unchanged (Latin-1 meaning). Out of range gives "".
    std::string CellText(int row, int column) const;

  private:
    std::vector<std::uint8_t> m_bytes;
    std::array<std::string, Columns> m_headers;
    bool m_filled = false;
};

} // namespace quarzel
