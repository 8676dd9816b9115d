#pragma once

#include <QLabel>

namespace quarzel
{

// A one-line label that ends a text too long for it with "…" instead of cutting it off; its text
// stays whole.
class ElidedLabel : public QLabel
{
  public:
    using QLabel::QLabel;

    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quarzel
