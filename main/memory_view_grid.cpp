/*
 * Dresses a table view as the memory display and passes content on to its model. The constructor
 * makes the settings that outlast a fill: font, row height, scrolling and header behaviour. Fill
 * has the model copy the buffer and then sizes the columns, since these exist only after the model
 * has been filled; Empty takes rows and columns away again.
 */
#include "main/memory_view_grid.h"

#include "main/memory_view_delegate.h"
#include "main/memory_view_model.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QHeaderView>
#include <QTableView>

namespace quarzel
{

namespace
{

constexpr int FontPixelSize = 11;

QFont MemoryViewFont()
{
    // Asking for a family does not guarantee it: QFontInfo reports the font really matched, and
    // the family list shows whether the name itself is installed. Both must hold, or the system's
    // fixed font is taken.
    QFont font(QStringLiteral("Lucida Console"));
    font.setPixelSize(FontPixelSize);
    // Without that font the columns need another fixed-pitch one, never a proportional substitute.
    if (!QFontInfo(font).fixedPitch() ||
        !QFontDatabase::families().contains(QStringLiteral("Lucida Console")))
    {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setStyleHint(QFont::TypeWriter);
        // The system font brings its own size, so the pixel size has to be set again to fit the
        // fixed row height.
        font.setPixelSize(FontPixelSize);
        // Wine names a system fixed face it does not have and substitutes a proportional one.
        if (!QFontInfo(font).fixedPitch())
            font.setFamilies({QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")});
    }
    return font;
}

} // namespace

// Model and delegate get the view as parent, which deletes them; the members here are plain
// pointers and must not be deleted. The view has to outlive this object's use of it.
MemoryViewGrid::MemoryViewGrid(QTableView& view)
    : m_view(view), m_model(new MemoryViewModel(&view)), m_delegate(new MemoryViewDelegate(&view))
{
    const QFont font = MemoryViewFont();
    m_view.setModel(m_model);
    m_view.setItemDelegate(m_delegate);
    m_view.setFont(font);
    m_view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view.setSelectionMode(QAbstractItemView::SingleSelection);
    m_view.setSelectionBehavior(QAbstractItemView::SelectItems);
    m_view.setShowGrid(false);
    m_view.setWordWrap(false);
    m_view.setCornerButtonEnabled(false);
    m_view.setSortingEnabled(false);
    m_view.setTabKeyNavigation(false);
    m_view.setFocusPolicy(Qt::ClickFocus);
    m_view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_view.setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    m_view.viewport()->setCursor(Qt::PointingHandCursor);

    QHeaderView* rows = m_view.verticalHeader();
    rows->setVisible(false);
    // Without this the style's minimum section size could make the rows higher than DataRowHeight.
    rows->setMinimumSectionSize(0);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(MemoryViewContent::DataRowHeight);

    QHeaderView* titles = m_view.horizontalHeader();
    titles->setFont(font);
    titles->setMinimumSectionSize(0);
    titles->setSectionResizeMode(QHeaderView::Fixed);
    titles->setStretchLastSection(false);
    titles->setHighlightSections(false);
    titles->setSectionsClickable(false);
    titles->setSectionsMovable(false);
    titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void MemoryViewGrid::Fill(const MemoryBuffer& buffer, Progress* progress)
{
    if (progress)
    {
        progress->SetPosition(0);
        // Whole-number division: a highest address of 32767 gives a maximum of 327, and one below
        // 100 gives 0.
        progress->SetMax(buffer.HighestAddress / 100);
        progress->SetStep(1);
    }
    m_model->Fill(buffer);
    QHeaderView* titles = m_view.horizontalHeader();
    // Must follow the model's fill: the reset rebuilds the header's sections, and widths set
    // earlier would be lost.
    for (int column = 0; column < MemoryViewContent::Columns; ++column)
        titles->resizeSection(column, MemoryViewContent::ColumnWidth(column));
    // A new image starts at its first row, not where the previous one was scrolled to.
    m_view.scrollToTop();
    if (progress)
        progress->SetPosition(0);
}

void MemoryViewGrid::Empty()
{
    m_model->Empty();
}

} // namespace quarzel
