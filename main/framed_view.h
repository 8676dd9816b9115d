#pragma once

#include <QEvent>
#include <QFrame>
#include <QPainter>

#include <cmath>
#include <type_traits>

namespace quarzel
{

// A framed control (list, grid, edit) whose frame stays whole at a fractional scale (125 %, 150 %):
// there the control lands on a fractional device position, and the style's one-pixel lines along its
// edges can fall outside the rounded clip (left and top of a list at 150 %, its bottom at 125 %, an
// edit's left or right under Windows at 150 %). The edges are drawn once more as filled pixel widths,
// which keep a visible line; at whole scales the style's frame is left alone.
template <typename View> class FramedView : public View
{
  public:
    explicit FramedView(QWidget* parent = nullptr) : View(parent) {}

  protected:
    bool event(QEvent* event) override
    {
        const bool done = View::event(event);
        const double ratio = this->devicePixelRatioF();
        if (event->type() == QEvent::Paint && ratio != std::floor(ratio) && HasFrame())
        {
            QPainter painter(this);
            const QColor line = this->palette().color(QPalette::Mid);
            const int w = this->width();
            const int h = this->height();
            for (const QRect edge :
                 {QRect(0, 0, w, 1), QRect(0, 0, 1, h), QRect(0, h - 1, w, 1), QRect(w - 1, 0, 1, h)})
                painter.fillRect(edge, line);
        }
        return done;
    }

  private:
    bool HasFrame() const
    {
        if constexpr (std::is_base_of_v<QFrame, View>)
            return this->frameWidth() > 0;
        else
            return this->hasFrame();
    }
};

} // namespace quarzel
