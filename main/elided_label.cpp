/*
 * Paints the label's text shortened to the width at hand, measured afresh at each paint.
 */
#include "main/elided_label.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace quarzel
{

QSize ElidedLabel::minimumSizeHint() const
{
    // A minimum width of 1 lets a layout squeeze the label below its text's width.
    return {1, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    QStyleOption option;
    option.initFrom(this);
    style()->drawItemText(&p, area, QStyle::visualAlignment(layoutDirection(), alignment()), option.palette,
                          isEnabled(), shown, foregroundRole());
}

} // namespace quarzel
