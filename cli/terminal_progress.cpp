/*
 * Turns done and total counts into one line that overwrites itself. Show clamps the counts, keeps
 * the phase's start time and decides whether a redraw is due; Draw formats the line and records it
 * in the active line shared with the other bars, so that whoever prints next knows a line is open.
 */
#include "cli/terminal_progress.h"

#include "i18n/format.h"
#include "i18n/messages.h"
#include "platform/clock.h"

namespace quarzel::cli
{

TerminalProgress::TerminalProgress(const std::string& label, bool transfer, bool terminal,
                                   std::string& activeLine, std::FILE* out)
    : m_label(label), m_transfer(transfer), m_terminal(terminal), m_activeLine(activeLine), m_out(out)
{
}

void TerminalProgress::Show(std::int32_t done, std::int32_t total)
{
    m_total = total < 0 ? 0 : total;
    // Out-of-range counts are clamped: 120 of 100 becomes 100, and a negative total becomes 0,
    // which makes done 0 as well.
    m_done = done < 0 ? 0 : (done > m_total ? m_total : done);
    const std::int64_t now = SystemClock().NowMs();
    if (m_done == 0)
    {
        m_startMs = now;
        // -1 lets the first step after the start draw at once, without the 200 ms wait.
        m_drawnMs = -1;
        return;
    }
    // A redraw per block would flood a slow terminal; five a second are enough to see it move.
    if (m_done < m_total && m_drawnMs >= 0 && now - m_drawnMs < 200)
        return;
    m_drawnMs = now;
    Draw();
}

void TerminalProgress::Draw()
{
    if (!m_terminal || m_total <= 0)
        return;
    char line[160];
    if (m_transfer)
    {
        const double fraction = static_cast<double>(m_done) / m_total;
        const int width = 30;
        // Rounds down: 50 of 200 gives 7.5, so 7 marks and 23 dots at 25%.
        const int filled = static_cast<int>(fraction * width);
        const double seconds = (SystemClock().NowMs() - m_startMs) / 1000.0;
        const double rate = seconds > 0 ? m_done / 1024.0 / seconds : 0.0;
        std::snprintf(line, sizeof line, "%s [%s%s] %3d%% %s %.1f kiB/s", m_label.c_str(),
                      std::string(filled, '#').c_str(), std::string(width - filled, '.').c_str(),
                      static_cast<int>(fraction * 100.0), Format(msg::rsbarbytes, {m_done, m_total}).c_str(),
                      rate);
    }
    else
    {
        std::snprintf(line, sizeof line, "%s %d/%d", m_label.c_str(), m_done, m_total);
    }
    std::fputs(("\r\033[K" + std::string(line)).c_str(), m_out);
    std::fflush(m_out);
    m_activeLine = line;
    // A full transfer bar stays on screen as a finished line; a count of attempts stays open, so
    // later output can replace it.
    if (m_transfer && m_done >= m_total)
    {
        std::fputs("\n", m_out);
        m_activeLine.clear();
    }
}

} // namespace quarzel::cli
