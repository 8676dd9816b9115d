/*
 * Draws a centred text at the largest pixel size that fits, searched anew at each paint.
 */
#include "main/fit_label.h"

#include <QFontMetrics>
#include <QPainter>

namespace quarzel
{

FitLabel::FitLabel(QWidget* parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
}

void FitLabel::SetMaxPixelSize(int pixels)
{
    m_maxPixelSize = pixels;
    update();
}

int FitLabel::FittedPixelSize() const
{
    const QRect area = contentsRect().adjusted(2, 0, -2, 0);
    QFont f = font();
    // Tries from the maximum down to 7 and settles for 6 even if that does not fit: from 34, a
    // text that first fits at 20 takes 15 tries.
    for (int px = m_maxPixelSize; px > 6; --px)
    {
        f.setPixelSize(px);
        const QFontMetrics fm(f);
        // The whole line height, descenders included ("fehlgeschlagen", "Progress").
        if (fm.horizontalAdvance(text()) <= area.width() && fm.height() <= area.height())
            return px;
    }
    return 6;
}

void FitLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QFont f = font();
    f.setPixelSize(FittedPixelSize());
    p.setFont(f);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(contentsRect(), Qt::AlignCenter, text());
}

} // namespace quarzel
