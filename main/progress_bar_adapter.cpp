/*
 * Keeps position, maximum and step itself and treats the bar as a mere display: in marquee mode
 * changes are only stored, and leaving it writes range and position back to the bar.
 */
#include "main/progress_bar_adapter.h"

#include <QProgressBar>

namespace quarzel
{

ProgressBarAdapter::ProgressBarAdapter(QProgressBar* bar) : m_bar(bar)
{
    m_bar->setRange(0, m_max);
    m_bar->setValue(0);
}

void ProgressBarAdapter::SetPosition(int position)
{
    m_position = position < 0 ? 0 : (position > m_max ? m_max : position);
    if (!m_marquee)
        m_bar->setValue(m_position);
}

int ProgressBarAdapter::Position() const
{
    return m_position;
}

void ProgressBarAdapter::SetMax(int max)
{
    m_max = max < 0 ? 0 : max;
    if (m_position > m_max)
        m_position = m_max;
    if (!m_marquee)
    {
        // setRange resets the bar if its old value no longer fits, so the value is written again
        // afterwards.
        m_bar->setRange(0, m_max);
        m_bar->setValue(m_position);
    }
}

void ProgressBarAdapter::SetMarquee(bool marquee)
{
    m_marquee = marquee;
    if (marquee)
        m_bar->setRange(0, 0);
    else
    {
        m_bar->setRange(0, m_max);
        m_bar->setValue(m_position);
    }
}

} // namespace quarzel
