/*
 * Draws a memory cell in two passes: the style paints everything but the text, then the text is
 * placed by hand at a fixed offset. The character column is drawn byte by byte on a fixed pitch,
 * the other columns as one string.
 */
#include "main/memory_view_delegate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

namespace quarzel
{

namespace
{
constexpr int CharacterColumn = 4;
}

void MemoryViewDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    // With the text still in place the style would draw it too, and it would appear twice.
    opt.text.clear();
    // Background, selection and focus frame in the style's look; the text follows below.
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    if (text.isEmpty())
        return;
    // The painter is shared by the cells of the view, so clip, font and pen must be put back by
    // the restore below.
    painter->save();
    painter->setClipRect(option.rect);
    painter->setFont(opt.font);
    const QVariant foreground = index.data(Qt::ForegroundRole);
    painter->setPen(foreground.canConvert<QColor>() ? foreground.value<QColor>()
                                                    : opt.palette.color(QPalette::Text));
    const QFontMetrics metrics(opt.font);
    const int x = option.rect.left() + TextOffset;
    // drawText takes the baseline, not the top: a cell at top 36 with an ascent of 9 draws at 36 +
    // 2 + 9 = 47.
    const int baseline = option.rect.top() + TextOffset + metrics.ascent();
    if (index.column() == CharacterColumn)
    {
        // One slot per byte: a control code the font draws with no width must not move the rest.
        const int advance = metrics.horizontalAdvance(QLatin1Char('0'));
        // With an advance of 7 the third character starts at x + 14, whatever the first two look
        // like.
        for (qsizetype i = 0; i < text.size(); ++i)
            painter->drawText(QPoint(x + static_cast<int>(i) * advance, baseline), QString(text.at(i)));
    }
    else
    {
        painter->drawText(QPoint(x, baseline), text);
    }
    painter->restore();
}

QWidget* MemoryViewDelegate::createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const
{
    // A null editor keeps the cell read-only even if the view's edit triggers are changed.
    return nullptr;
}

} // namespace quarzel
