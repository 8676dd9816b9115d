/*
 * Checks how a byte image turns into the rows of a hex view with the columns address, low bytes,
 * separator, high bytes and characters. Each test writes bytes into a MemoryBuffer, hands it to
 * Fill and then reads the cells back as text. A row covers sixteen addresses, split into two
 * halves of eight. Asking for a row or column beyond the end gives an empty text, and the tests
 * use that to show where the content stops.
 */
#include "tools/memory_view_content.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace quarzel
{
namespace
{

MemoryBuffer BufferWith(const std::vector<std::uint8_t>& bytes)
{
    // The size reaches up to address 262143, the last one FullImageAddressesAndLastRow writes.
    MemoryBuffer buffer(262144, true);
    // Bytes go in from address 0 without a gap, so the image is as long as the list.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        buffer.SetByte(static_cast<std::int32_t>(i), bytes[i]);
    return buffer;
}

// Each byte is 0x10 plus its address, so an expected cell shows where its bytes came from: row 1
// starts at address 16 with 0x20. Values stay distinct up to 240 bytes; the largest count used,
// 200, ends at 0xD7.
std::vector<std::uint8_t> Counting(int count)
{
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < count; ++i)
        bytes.push_back(static_cast<std::uint8_t>(0x10 + i));
    return bytes;
}

using Row = std::array<std::string, 5>;

// Reads five cells without checking the row.
Row RowOf(const MemoryViewContent& content, int row)
{
    Row cells;
    for (int column = 0; column < 5; ++column)
        cells[static_cast<std::size_t>(column)] = content.CellText(row, column);
    return cells;
}

TEST(MemoryViewContentTest, NewContentIsEmpty)
{
    MemoryViewContent content;
    EXPECT_TRUE(content.IsEmpty());
    EXPECT_EQ(content.ColumnCount(), 0);
    EXPECT_EQ(content.RowCount(), 0);
    EXPECT_EQ(content.HeaderText(0), "");
    EXPECT_EQ(content.CellText(0, 0), "");
}

TEST(MemoryViewContentTest, ColumnsAndTitles)
{
    MemoryViewContent content;
    content.Fill(BufferWith({0x01}));
    EXPECT_EQ(content.ColumnCount(), 5);
    const std::array<std::string, 5> titles = {"Adresse", "Low-Bytes", "", "High-Bytes", "Daten"};
    const std::array<int, 5> widths = {55, 170, 15, 175, 120};
    for (int column = 0; column < 5; ++column)
    {
        EXPECT_EQ(content.HeaderText(column), titles[static_cast<std::size_t>(column)]) << column;
        EXPECT_EQ(MemoryViewContent::ColumnWidth(column), widths[static_cast<std::size_t>(column)]) << column;
    }
    // Column 5 is one past the last: no title and width 0.
    EXPECT_EQ(content.HeaderText(5), "");
    EXPECT_EQ(MemoryViewContent::ColumnWidth(5), 0);
    EXPECT_EQ(MemoryViewContent::DataRowHeight, 18);
}

TEST(MemoryViewContentTest, TwentyBytesGiveAFullAndAShortRow)
{
    MemoryViewContent content;
    content.Fill(BufferWith(Counting(20)));
    ASSERT_EQ(content.RowCount(), 2);
    // In a full row every byte, the eighth and sixteenth too, is followed by a blank, so both hex
    // cells are 24 characters long.
    EXPECT_EQ(RowOf(content, 0), (Row{"000000", "10 11 12 13 14 15 16 17 ", "-", "18 19 1A 1B 1C 1D 1E 1F ",
                                      "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F"}));
    // Fewer than eight bytes: all of them in the low cell without the last blank (eleven characters).
    EXPECT_EQ(RowOf(content, 1), (Row{"000010", "20 21 22 23", "", "", "\x20\x21\x22\x23"}));
    EXPECT_EQ(content.CellText(2, 0), "");
}

TEST(MemoryViewContentTest, RowLengthsAroundEightBytes)
{
    struct Case
    {
        int size;
        Row lastRow;
    };
    // The layout changes between seven and eight bytes. Up to seven, the low cell has no last
    // blank and there is no separator. From eight on, the blank and the "-" appear, even while the
    // high cell is still empty. The ninth byte then keeps its blank in the high cell ("18 "). Size
    // 24 shows the same edge in a second row.
    const std::vector<Case> cases = {
        {1, {"000000", "10", "", "", "\x10"}},
        {7, {"000000", "10 11 12 13 14 15 16", "", "", "\x10\x11\x12\x13\x14\x15\x16"}},
        {8, {"000000", "10 11 12 13 14 15 16 17 ", "-", "", "\x10\x11\x12\x13\x14\x15\x16\x17"}},
        {9, {"000000", "10 11 12 13 14 15 16 17 ", "-", "18 ", "\x10\x11\x12\x13\x14\x15\x16\x17\x18"}},
        {16,
         {"000000", "10 11 12 13 14 15 16 17 ", "-", "18 19 1A 1B 1C 1D 1E 1F ",
          "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F"}},
        {24, {"000010", "20 21 22 23 24 25 26 27 ", "-", "", "\x20\x21\x22\x23\x24\x25\x26\x27"}},
    };
    for (const Case& c : cases)
    {
        MemoryViewContent content;
        content.Fill(BufferWith(Counting(c.size)));
        // Rows are rounded up: 16 bytes give 31 / 16 = 1, 24 bytes give 39 / 16 = 2.
        ASSERT_EQ(content.RowCount(), (c.size + 15) / 16) << c.size;
        EXPECT_EQ(RowOf(content, content.RowCount() - 1), c.lastRow) << c.size;
    }
}

TEST(MemoryViewContentTest, NothingWrittenGivesTitlesOnly)
{
    MemoryViewContent content;
    // Filling from an unwritten buffer differs from never filling: the columns and titles exist,
    // only the rows are missing.
    content.Fill(MemoryBuffer(262144, true));
    EXPECT_FALSE(content.IsEmpty());
    EXPECT_EQ(content.ColumnCount(), 5);
    EXPECT_EQ(content.RowCount(), 0);
    EXPECT_EQ(content.HeaderText(0), "Adresse");
}

TEST(MemoryViewContentTest, CharacterColumn)
{
    MemoryViewContent content;
    // The zero byte shows as a blank in the character column and does not end the text.
    content.Fill(BufferWith({0x48, 0x00, 0x69}));
    EXPECT_EQ(content.CellText(0, 4), "H i");
    EXPECT_EQ(content.CellText(0, 1), "48 00 69");

    // Control codes and codes above 127 stay as they are; unwritten gaps show $FF.
    MemoryBuffer buffer(262144, true);
    buffer.SetByte(0, 0x0A);
    buffer.SetByte(1, 0xE4);
    // Address 2 is skipped on purpose. The highest written address sets the length, so four bytes
    // are shown.
    buffer.SetByte(3, 0x7F);
    content.Fill(buffer);
    EXPECT_EQ(content.CellText(0, 4), std::string("\x0A\xE4\xFF\x7F"));
    EXPECT_EQ(content.CellText(0, 1), "0A E4 FF 7F");
}

TEST(MemoryViewContentTest, FullImageAddressesAndLastRow)
{
    MemoryBuffer buffer(262144, true);
    // One byte at the last address is enough to make the image full size: 262144 / 16 = 16384
    // rows.
    buffer.SetByte(262143, 0xAB);
    MemoryViewContent content;
    content.Fill(buffer);
    ASSERT_EQ(content.RowCount(), 16384);
    EXPECT_EQ(content.Size(), 262144);
    // The address is the row times 16, in six hex digits: 0xABC * 16 = 0xABC0.
    EXPECT_EQ(content.CellText(0xABC, 0), "00ABC0");
    EXPECT_EQ(content.CellText(16383, 0), "03FFF0");
    EXPECT_EQ(content.CellText(16383, 3), "FF FF FF FF FF FF FF AB ");
    EXPECT_EQ(content.CellText(16384, 0), "");
}

TEST(MemoryViewContentTest, SmallImageAfterLargeKeepsNothingOfIt)
{
    MemoryViewContent content;
    content.Fill(BufferWith(Counting(200)));
    ASSERT_EQ(content.RowCount(), 13);
    content.Fill(BufferWith({0x41, 0x42}));
    ASSERT_EQ(content.RowCount(), 1);
    EXPECT_EQ(RowOf(content, 0), (Row{"000000", "41 42", "", "", "AB"}));
    // Rows 1 to 12 existed after the first Fill ((200 + 15) / 16 = 13 rows) and must be gone now.
    for (int row = 1; row < 13; ++row)
        for (int column = 0; column < 5; ++column)
            EXPECT_EQ(content.CellText(row, column), "") << row << "," << column;
}

TEST(MemoryViewContentTest, ShowsTheBufferAsItWasAtFill)
{
    MemoryBuffer buffer = BufferWith({0x01, 0x02});
    MemoryViewContent content;
    content.Fill(buffer);
    buffer.Clear();
    // If the view read the buffer later than Fill, address 40 would give it three rows.
    buffer.SetByte(40, 0x55);
    EXPECT_EQ(content.RowCount(), 1);
    EXPECT_EQ(content.CellText(0, 1), "01 02");

    // Empty also takes the columns away, back to the state before the first Fill.
    content.Empty();
    EXPECT_TRUE(content.IsEmpty());
    EXPECT_EQ(content.ColumnCount(), 0);
    EXPECT_EQ(content.RowCount(), 0);
    EXPECT_EQ(content.CellText(0, 1), "");
}

} // namespace
} // namespace quarzel
