/*
 * Fills a real table view from memory buffers and checks what the grid makes of them: cell texts,
 * column widths, colours, view settings, progress and finally the drawn pixels. The grid is built
 * on the view and attaches its own model to it, so most tests call Fill and read the cells back
 * through that model. A row covers 16 bytes, split into an address, two groups of eight, a dash
 * between them and the characters. A second Fill or an Empty must leave nothing of the earlier
 * image.
 */
#include "main/memory_view_grid.h"
#include "main/memory_view_model.h"
#include "memory_view_test_app.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QTableView>

#include <array>
#include <vector>

namespace quarzel
{
namespace
{

// The values count up from first and wrap at 256: with 0x30, byte 208 is 0x00 again.
MemoryBuffer Image(int size, std::uint8_t first = 0x30)
{
    MemoryBuffer buffer(262144, true);
    for (int i = 0; i < size; ++i)
        buffer.SetByte(i, static_cast<std::uint8_t>(first + i));
    buffer.Loaded = true;
    return buffer;
}

// The grid works on the view, so it is declared after it: built later, destroyed earlier.
class MemoryViewGridTest : public ::testing::Test
{
  protected:
    MemoryViewGridTest()
    {
        view.setObjectName(QStringLiteral("stgMemoryView"));
        view.resize(552, 150);
    }

    // An index outside the table also reads as an empty string, so an empty Cell does not prove
    // that the row exists; the row count or isValid() has to do that.
    QString Cell(int row, int column) const { return model().index(row, column).data().toString(); }
    MemoryViewModel& model() const { return grid.Model(); }

    // Before any widget.
    QApplication& app = test::MemoryViewTestApp();
    QTableView view;
    MemoryViewGrid grid{view};
};

TEST_F(MemoryViewGridTest, StartsWithoutColumnsAndRows)
{
    EXPECT_EQ(view.model(), &model());
    EXPECT_EQ(model().columnCount(), 0);
    EXPECT_EQ(model().rowCount(), 0);
}

// 20 bytes from 0x30 fill row 0 up to 0x3F and leave 0x40 to 0x43 for row 1. A space follows each
// byte except the last of the image, and the dash is missing where a row has no high bytes.
TEST_F(MemoryViewGridTest, FillBuildsColumnsTitlesAndRows)
{
    grid.Fill(Image(20), nullptr);
    ASSERT_EQ(model().columnCount(), 5);
    ASSERT_EQ(model().rowCount(), 2);
    const std::array<QString, 5> titles = {"Adresse", "Low-Bytes", "", "High-Bytes", "Daten"};
    // Together 535 of the view's 552 pixels.
    const std::array<int, 5> widths = {55, 170, 15, 175, 120};
    for (int column = 0; column < 5; ++column)
    {
        EXPECT_EQ(model().headerData(column, Qt::Horizontal).toString(), titles[column]) << column;
        EXPECT_EQ(view.columnWidth(column), widths[column]) << column;
    }
    EXPECT_EQ(Cell(0, 0), "000000");
    EXPECT_EQ(Cell(0, 1), "30 31 32 33 34 35 36 37 ");
    EXPECT_EQ(Cell(0, 2), "-");
    EXPECT_EQ(Cell(0, 3), "38 39 3A 3B 3C 3D 3E 3F ");
    EXPECT_EQ(Cell(0, 4), "0123456789:;<=>?");
    EXPECT_EQ(Cell(1, 0), "000010");
    EXPECT_EQ(Cell(1, 1), "40 41 42 43");
    EXPECT_EQ(Cell(1, 2), "");
    EXPECT_EQ(Cell(1, 4), "@ABC");
    EXPECT_EQ(view.rowHeight(0), 18);
    EXPECT_EQ(view.rowHeight(1), 18);
}

TEST_F(MemoryViewGridTest, CharactersAboveAsciiAreLatin1)
{
    MemoryBuffer buffer(262144, true);
    buffer.SetByte(0, 0x48);
    buffer.SetByte(1, 0x00);
    buffer.SetByte(2, 0xE4);
    buffer.SetByte(3, 0x0D);
    buffer.SetByte(5, 0x7E);
    grid.Fill(buffer, nullptr);
    const QString text = Cell(0, 4);
    ASSERT_EQ(text.size(), 6);
    EXPECT_EQ(text, QString::fromUtf8("H \u00E4\r\u00FF~"));
}

// Editing is shut off twice, by the item flags in the model and by the triggers of the view.
TEST_F(MemoryViewGridTest, ReadOnlyWithColumnColours)
{
    grid.Fill(Image(16), nullptr);
    const std::array<QColor, 5> colours = {QColor(0x80, 0, 0), QColor(0, 0, 0x80), QColor(0, 0, 0x80),
                                           QColor(0, 0, 0x80), QColor(0x80, 0, 0x80)};
    for (int column = 0; column < 5; ++column)
    {
        const QModelIndex index = model().index(0, column);
        EXPECT_EQ(index.data(Qt::ForegroundRole).value<QColor>(), colours[column]) << column;
        EXPECT_FALSE(model().flags(index) & Qt::ItemIsEditable) << column;
    }
    EXPECT_EQ(view.editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(view.selectionMode(), QAbstractItemView::SingleSelection);
}

TEST_F(MemoryViewGridTest, GridSettings)
{
    EXPECT_EQ(view.font().pixelSize(), 11);
    // QFontInfo tells about the font the system really picked, which may differ from the one asked
    // for.
    EXPECT_TRUE(QFontInfo(view.font()).fixedPitch());
    EXPECT_EQ(view.horizontalHeader()->font().pixelSize(), 11);
    // The view is not shown here, so isVisible() would be false in any case; isVisibleTo() tells
    // whether the header itself was hidden.
    EXPECT_FALSE(view.verticalHeader()->isVisibleTo(&view));
    EXPECT_EQ(view.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_NE(view.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(view.showGrid());
    EXPECT_EQ(view.focusPolicy(), Qt::ClickFocus);
    EXPECT_EQ(view.viewport()->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(MemoryViewGridTest, SmallImageAfterFullOneKeepsNothingOfIt)
{
    grid.Fill(Image(262144, 0), nullptr);
    ASSERT_EQ(model().rowCount(), 16384);
    view.show();
    view.scrollToBottom();
    // Proves that the view really was scrolled down, so the zero after the second fill is not just
    // the starting position.
    EXPECT_GT(view.verticalScrollBar()->value(), 16000);

    grid.Fill(Image(3, 0x41), nullptr);
    EXPECT_EQ(model().rowCount(), 1);
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
    EXPECT_EQ(Cell(0, 1), "41 42 43");
    EXPECT_EQ(Cell(0, 3), "");
    EXPECT_EQ(Cell(0, 4), "ABC");
    EXPECT_FALSE(model().index(1, 0).isValid());

    grid.Empty();
    EXPECT_EQ(model().columnCount(), 0);
    EXPECT_EQ(model().rowCount(), 0);
}

// The old range and position must not survive. 262144 bytes give 2621 steps of 100, an empty
// buffer gives none.
TEST_F(MemoryViewGridTest, ProgressPreparedAndBackAtZero)
{
    PlainProgress progress;
    progress.SetMax(5000);
    progress.SetPosition(3000);
    grid.Fill(Image(262144, 0), &progress);
    EXPECT_EQ(progress.Max(), 2621);
    EXPECT_EQ(progress.Position(), 0);

    grid.Fill(MemoryBuffer(262144, true), &progress);
    EXPECT_EQ(progress.Max(), 0);
    EXPECT_EQ(progress.Position(), 0);
}

// The drawn cells: text in its column colour, starting 2 pixels right of and below the cell corner.
TEST_F(MemoryViewGridTest, DrawsTextInColumnColourWithOffset)
{
    grid.Fill(Image(16, 0x40), nullptr);
    view.show();
    // A selected or current cell could be painted with a highlight or a focus frame, which would
    // spoil the colour comparison.
    view.setCurrentIndex(QModelIndex());
    view.clearSelection();
    // The viewport is grabbed, not the whole view, because visualRect() gives its positions in
    // viewport coordinates.
    const QImage image = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);

    struct Expected
    {
        int column;
        int red;
        int blue;
    };
    for (const Expected e :
         {Expected{0, 0x80, 0}, Expected{1, 0, 0x80}, Expected{3, 0, 0x80}, Expected{4, 0x80, 0x80}})
    {
        const QRect cell = view.visualRect(model().index(0, e.column));
        ASSERT_TRUE(cell.isValid()) << e.column;
        // The corner lies inside the 2 pixel offset, where no text may be, so it shows the plain
        // background.
        const QColor background = image.pixelColor(cell.topLeft());
        QColor darkest = background;
        int insideOffset = 0;
        // QRect counts bottom() and right() as part of the cell, hence <=.
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
            {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel == background)
                    continue;
                if (x < cell.left() + 2 || y < cell.top() + 2)
                    ++insideOffset;
                if (pixel.lightness() < darkest.lightness())
                    darkest = pixel;
            }
        EXPECT_EQ(insideOffset, 0) << "column " << e.column;
        ASSERT_NE(darkest, background) << "nothing drawn in column " << e.column;
        // Antialiasing blends the edges; the darkest pixel carries the colour itself.
        EXPECT_NEAR(darkest.red(), e.red, 0x30) << e.column;
        EXPECT_LE(darkest.green(), 0x30) << e.column;
        EXPECT_NEAR(darkest.blue(), e.blue, 0x30) << e.column;
    }
}

} // namespace
} // namespace quarzel
