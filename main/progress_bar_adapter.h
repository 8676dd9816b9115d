#pragma once

#include "main/progress.h"

class QProgressBar;

namespace quarzel
{

// A QProgressBar as the update run's Progress. Keeps its own maximum so the bar can show the
// indeterminate (marquee) style in between without losing it.
class ProgressBarAdapter : public Progress
{
  public:
    explicit ProgressBarAdapter(QProgressBar* bar);

    void SetPosition(int position) override;
    int Position() const override;
    void SetMax(int max) override;
    int Max() const override { return m_max; }
    void SetStep(int step) override { m_step = step; }
    int Step() const override { return m_step; }
    void StepIt() override { SetPosition(Position() + m_step); }

    // Marquee (busy indicator) on or off.
    void SetMarquee(bool marquee);

  private:
    QProgressBar* m_bar;
    int m_max = 100;
    int m_step = 1;
    int m_position = 0;
    bool m_marquee = false;
};

} // namespace quarzel
