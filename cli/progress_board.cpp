/*
 * Shows one terminal row per port and redraws each in place with escape sequences. The constructor
 * prints all rows and leaves the cursor on the line below them; Draw starts from there and returns
 * there, so other output to the terminal in between would shift the rows. Line, Progress and
 * Finished change a row under m_lock and then call Draw, which relies on that lock. Usable has to
 * be asked before a board is made, as on Windows it also switches the escape sequences on.
 */
#include "cli/progress_board.h"

#include "cli/display_text.h"
#include "i18n/catalogue.h"
#include "platform/clock.h"

#include <algorithm>

#ifdef _WIN32
#include "platform/win32_windows.h"

#include <io.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace quarzel::cli
{
namespace
{

std::size_t TerminalColumns(std::FILE* out)
{
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO info;
    // Both edges belong to the window, hence the 1: columns 0 to 119 are 120.
    if (GetConsoleScreenBufferInfo(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(out))), &info))
        return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
#else
    winsize size{};
    if (ioctl(fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
#endif
    // The width assumed when the terminal does not tell its own.
    return 80;
}

} // namespace

bool ProgressBoard::Usable(std::FILE* out)
{
#ifdef _WIN32
    if (!_isatty(_fileno(out)))
        return false;
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(out)));
    DWORD mode = 0;
    if (!GetConsoleMode(handle, &mode))
        return false;
    // Leaves the mode alone if it is already set; a console that refuses it cannot show the board.
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
#else
    return isatty(fileno(out)) != 0;
#endif
}

ProgressBoard::ProgressBoard(std::FILE* out, const std::vector<std::string>& ports)
    : m_out(out), m_columns(std::max<std::size_t>(TerminalColumns(out), 40))
{
    for (const std::string& port : ports)
    {
        m_rows.push_back({port, {}, {}, -1});
        m_portWidth = std::max(m_portWidth, DisplayWidth(port));
    }
    std::string block;
    // One column stays free, so that a full row does not wrap onto a second line and upset the
    // line count in Draw.
    for (const Row& row : m_rows)
        block += FitToWidth(Text(row), m_columns - 1) + "\n";
    std::fputs(block.c_str(), m_out);
    std::fflush(m_out);
}

std::string ProgressBoard::Text(const Row& row) const
{
    std::string text = PadToWidth(row.Port, m_portWidth) + "  ";
    // Once a port has a verdict, it takes the place of phase and numbers.
    if (!row.Done.empty())
        return text + row.Done;
    char numbers[48] = "";
    if (row.State.Percent >= 0 && row.State.KiBPerSecond > 0)
        std::snprintf(numbers, sizeof numbers, " %3d%% %7.1f kiB/s", row.State.Percent,
                      row.State.KiBPerSecond);
    else if (row.State.Percent >= 0)
        std::snprintf(numbers, sizeof numbers, " %3d%%", row.State.Percent);
    // The numbers stay at the right end; the phase gets what is left.
    const std::size_t room =
        m_columns - 1 - std::min(m_columns - 1, DisplayWidth(text) + DisplayWidth(numbers));
    // With 80 columns, a port width of 4 and both numbers (19 characters), the phase gets 79 - 6 -
    // 19 = 54. The min above keeps the unsigned subtraction from wrapping when port and numbers
    // alone fill the row.
    return text + PadToWidth(FitToWidth(row.State.Phase, room), room) + numbers;
}

void ProgressBoard::Draw(std::size_t port)
{
    // Counted from the line below the last row: of 3 rows the first is 3 up, the last 1.
    const std::size_t up = m_rows.size() - port;
    const std::string text = "\033[" + std::to_string(up) + "A\r\033[K" +
                             FitToWidth(Text(m_rows[port]), m_columns - 1) + "\033[" + std::to_string(up) +
                             "B\r";
    std::fputs(text.c_str(), m_out);
    std::fflush(m_out);
    m_rows[port].DrawnMs = SystemClock().NowMs();
}

void ProgressBoard::Line(std::size_t port, const std::string& text)
{
    const std::lock_guard<std::mutex> guard(m_lock);
    // A port with a verdict ignores late reports, so the verdict stays on the screen.
    if (m_closed || !m_rows[port].Done.empty())
        return;
    const auto end = text.find('\n');
    // A row holds one line, so only the first line of the text is shown. The numbers are reset
    // because they belong to the phase before.
    m_rows[port].State.Phase = end == std::string::npos ? text : text.substr(0, end);
    m_rows[port].State.Percent = -1;
    m_rows[port].State.KiBPerSecond = 0.0;
    Draw(port);
}

void ProgressBoard::Progress(std::size_t port, const PortProgress& progress)
{
    const std::lock_guard<std::mutex> guard(m_lock);
    Row& row = m_rows[port];
    if (m_closed || !row.Done.empty())
        return;
    // The phase is not taken over here; it comes from Line.
    row.State.Percent = progress.Percent;
    row.State.KiBPerSecond = progress.KiBPerSecond;
    // Five redraws a second per port are enough to see it move, and spare a slow terminal.
    const std::int64_t now = SystemClock().NowMs();
    // 100 percent is drawn at once, or the row could stop at a lower number. A skipped report
    // still leaves its numbers in the row for the next drawing.
    if (progress.Percent < 100 && row.DrawnMs >= 0 && now - row.DrawnMs < 200)
        return;
    Draw(port);
}

void ProgressBoard::Finished(std::size_t port, const PortResult& result)
{
    const std::lock_guard<std::mutex> guard(m_lock);
    if (m_closed)
        return;
    const std::string verdict = result.Outcome == UpdateOutcome::Succeeded ? i18n::Text(msg::rsresultok)
                                : result.Outcome == UpdateOutcome::Interrupted
                                    ? i18n::Text(msg::rsresultinterrupted)
                                    : i18n::Text(msg::rsresultfailed);
    m_rows[port].Done = verdict + ": " + result.Message;
    const auto end = m_rows[port].Done.find('\n');
    if (end != std::string::npos)
        m_rows[port].Done.resize(end);
    // Drawn before Done is cleared, so with --repeat the verdict stays visible until the next
    // report redraws the row.
    Draw(port);
    // With --repeat the port goes on with its next board.
    if (result.Repeat)
        m_rows[port].Done.clear();
}

void ProgressBoard::Close()
{
    const std::lock_guard<std::mutex> guard(m_lock);
    // Later reports draw nothing, so the cursor stays below the board for whatever is printed
    // next.
    m_closed = true;
    std::fflush(m_out);
}

} // namespace quarzel::cli
