#pragma once

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace quarzel
{

// A scroll area (list, grid) whose frame stays whole at a fractional scale (125 %, 150 %): there the
// area lands on a fractional device position, and the style's one-pixel line along its left and top
// edge falls outside the rounded clip. The edge is drawn once more as a filled pixel width, which
// keeps a visible line; at whole scales the style's frame is left alone.
template <typename View> class FramedView : public View
{
  public:
    explicit FramedView(QWidget* parent = nullptr) : View(parent) {}

  protected:
    bool event(QEvent* event) override
    {
        const bool done = View::event(event);
        const double ratio = this->devicePixelRatioF();
        if (event->type() == QEvent::Paint && ratio != std::floor(ratio) && this->frameWidth() > 0)
        {
            QPainter painter(this);
            const QColor line = this->palette().color(QPalette::Mid);
            painter.fillRect(QRectF(0, 0, this->width(), 1), line);
            painter.fillRect(QRectF(0, 0, 1, this->height()), line);
        }
        return done;
    }
};

} // namespace quarzel
