#include "cli/port_update_ui.h"

#include "cli/display_text.h"
#include "platform/clock.h"

namespace quarzel::cli
{
namespace
{

// The overall bar of a run steps past this only once the bootloader has answered (port opened,
// guidance shown, connected).
constexpr int ConnectedStep = 3;

} // namespace

void PortUpdateUi::Bar::SetPosition(int position)
{
    PlainProgress::SetPosition(position);
    if (Position() == 0)
        m_startMs = SystemClock().NowMs();
    m_owner.Moved(*this, m_transfer);
}

PortUpdateUi::PortUpdateUi(PortReporter& reporter, std::size_t port, std::int32_t imageBytes)
    : m_reporter(reporter), m_port(port), m_imageBytes(imageBytes), m_overall(*this, false),
      m_connect(*this, false), m_write(*this, true), m_verify(*this, true)
{
}

void PortUpdateUi::HoldUntilConnected(bool hold)
{
    m_hold = hold;
    if (!hold)
        Discard();
}

void PortUpdateUi::ShowHeld()
{
    for (const std::string& held : m_held)
        m_reporter.Line(m_port, held);
    m_held.clear();
}

void PortUpdateUi::Discard()
{
    m_released = false;
    m_held.clear();
    m_lastBox.clear();
    m_notice.clear();
}

bool PortUpdateUi::Connected()
{
    // Once through, the run's last lines (after the bars are reset) are shown too.
    m_released = m_released || m_overall.Position() >= ConnectedStep;
    return m_released;
}

void PortUpdateUi::Emit(const std::string& text)
{
    if (m_hold && !Connected())
    {
        m_held.push_back(text);
        return;
    }
    for (const std::string& held : m_held)
        m_reporter.Line(m_port, held);
    m_held.clear();
    m_reporter.Line(m_port, text);
}

void PortUpdateUi::Information(const std::string& text, InfoKind, InfoShow show)
{
    const bool showDialog = show != InfoShow::List;
    const bool addToLog = show != InfoShow::Box;
    if (showDialog)
        m_lastBox = WithoutCarriageReturns(text);
    if (addToLog)
        Emit("[Info] " + WithoutCarriageReturns(text));
    else if (showDialog)
        Emit("*** " + WithoutCarriageReturns(text));
}

void PortUpdateUi::StatusLine(const std::string& text)
{
    m_progress.Phase = WithoutCarriageReturns(text);
    Emit(m_progress.Phase);
}

void PortUpdateUi::Notice(bool visible, const std::string& text, unsigned)
{
    if (visible && text != m_notice)
        Emit(">>> " + text + " <<<");
    m_notice = visible ? text : std::string();
}

bool PortUpdateUi::Ask(UpdateQuestion, const std::string& text)
{
    m_lastBox = WithoutCarriageReturns(text);
    Emit("*** " + m_lastBox);
    return false;
}

void PortUpdateUi::Moved(Bar& bar, bool transfer)
{
    if (&bar == &m_overall)
    {
        // Lines held while connecting are due now.
        if (m_hold && Connected() && !m_held.empty())
        {
            for (const std::string& held : m_held)
                m_reporter.Line(m_port, held);
            m_held.clear();
        }
        return;
    }
    if (bar.Max() <= 0)
        return;
    m_progress.Percent = static_cast<int>(static_cast<std::int64_t>(bar.Position()) * 100 / bar.Max());
    m_progress.KiBPerSecond = 0.0;
    if (transfer)
    {
        const double seconds = (SystemClock().NowMs() - bar.StartMs()) / 1000.0;
        const double done = static_cast<double>(bar.Position()) / bar.Max() * m_imageBytes;
        m_progress.KiBPerSecond = seconds > 0 ? done / 1024.0 / seconds : 0.0;
    }
    if (!m_hold || Connected())
        m_reporter.Progress(m_port, m_progress);
}

} // namespace quarzel::cli
