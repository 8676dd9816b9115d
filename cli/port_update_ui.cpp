/*
 * Turns the update events of one port into lines and progress for the shared reporter. Event texts
 * go through Emit, which passes them on or, while holding, collects them in m_held. The
 * configuring phase releases them, and Discard empties the store and arms the holding for the next
 * run. Progress reports are never stored: while lines are held they only update m_progress.
 */
#include "cli/port_update_ui.h"

#include "cli/display_text.h"
#include "platform/clock.h"
#include "update/update_texts.h"

namespace quarzel::cli
{

PortUpdateUi::PortUpdateUi(PortReporter& reporter, std::size_t port) : m_reporter(reporter), m_port(port) {}

// Switching the holding off drops the held lines; call ShowHeld first if they are to be seen.
void PortUpdateUi::HoldUntilConnected(bool hold)
{
    m_hold = hold;
    if (!hold)
        Discard();
}

// Does not end the holding: lines that come later in the same run are held again.
void PortUpdateUi::ShowHeld()
{
    EmitHeld();
}

void PortUpdateUi::EmitHeld()
{
    for (const std::string& held : m_held)
        m_reporter.Line(m_port, held);
    m_held.clear();
}

void PortUpdateUi::Discard()
{
    m_released = false;
    m_held.clear();
    // Forgotten too, so that the next run shows the same notice again.
    m_notice.clear();
}

void PortUpdateUi::PhaseStarted(UpdatePhase phase)
{
    // Configuring follows the bootloader's answer: the lines held while connecting are due now, and
    // the run's last lines are shown too.
    if (phase == UpdatePhase::Configuring)
    {
        m_released = true;
        EmitHeld();
    }
}

void PortUpdateUi::Emit(const std::string& text)
{
    if (m_hold && !m_released)
    {
        m_held.push_back(text);
        return;
    }
    EmitHeld();
    m_reporter.Line(m_port, EscapeControls(text));
}

void PortUpdateUi::Information(const std::string& text, InfoKind)
{
    Emit("[Info] " + WithoutCarriageReturns(text));
}

void PortUpdateUi::Failed(const UpdateFailure& failure)
{
    // An unexpected failure's box repeats its information line.
    if (failure.Kind == FailureKind::Unexpected)
        return;
    if (const std::string box = UpdateTexts::FailureBox(failure, false); !box.empty())
        Emit("*** " + WithoutCarriageReturns(box));
}

void PortUpdateUi::Note(UpdateNote note, std::int64_t durationMs)
{
    Emit("*** " + WithoutCarriageReturns(UpdateTexts::NoteBox(note, durationMs)));
}

void PortUpdateUi::StatusLine(const std::string& text)
{
    m_progress.Phase = WithoutCarriageReturns(text);
    Emit(m_progress.Phase);
}

void PortUpdateUi::Notice(UpdateNotice notice)
{
    const std::string text = UpdateTexts::NoticeText(notice);
    const bool visible = notice != UpdateNotice::Off;
    // A notice repeated with the same text is shown once; Off clears the memory, so it appears
    // again when it comes back.
    if (visible && text != m_notice)
        Emit(">>> " + text + " <<<");
    m_notice = visible ? text : std::string();
}

bool PortUpdateUi::Ask(UpdateQuestion, const std::string& text)
{
    Emit("*** " + WithoutCarriageReturns(text));
    return false;
}

void PortUpdateUi::Progress(UpdatePhase phase, std::int32_t done, std::int32_t total)
{
    const std::int64_t now = SystemClock().NowMs();
    // A report of 0 done starts the clock for the rate, even if the total is not known yet.
    if (done == 0)
        m_phaseStartMs = now;
    if (total <= 0)
        return;
    // Multiplied in 64 bits: in 32 bits the product would overflow once done passes 21,474,836.
    m_progress.Percent = static_cast<int>(static_cast<std::int64_t>(done) * 100 / total);
    m_progress.KiBPerSecond = 0.0;
    if (phase == UpdatePhase::Programming || phase == UpdatePhase::Verifying)
    {
        const double seconds = (now - m_phaseStartMs) / 1000.0;
        // 65536 done after 2000 ms gives 64 / 2 = 32 kiB/s. In the first millisecond the time is
        // 0, and the rate stays 0 instead of dividing by it.
        m_progress.KiBPerSecond = seconds > 0 ? done / 1024.0 / seconds : 0.0;
    }
    if (!m_hold || m_released)
        m_reporter.Progress(m_port, m_progress);
}

} // namespace quarzel::cli
