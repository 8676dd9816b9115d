#pragma once

#include <QLabel>

namespace quarzel
{

// A centred label whose text is drawn at the largest font height up to MaxPixelSize that fits
// the label ("optimal fill"): long result captions shrink instead of being cut off.
class FitLabel : public QLabel
{
  public:
    explicit FitLabel(QWidget* parent = nullptr);

    void SetMaxPixelSize(int pixels);
    int MaxPixelSize() const { return m_maxPixelSize; }
    // The font height the current text is drawn with.
    int FittedPixelSize() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int m_maxPixelSize = 34;
};

} // namespace quarzel
