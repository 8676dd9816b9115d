/*
 * Writes the events of a single-port update to a terminal. Three bars share one record of the line
 * left open, and Print clears or ends that line before other text appears, so messages and bars do
 * not run together. The result line is composed in Finished but written only in PortFinished;
 * Discard drops it, together with the remembered notice.
 */
#include "cli/terminal_update_ui.h"

#include "cli/display_text.h"
#include "i18n/catalogue.h"
#include "i18n/format.h"
#include "platform/run_interruption.h"
#include "update/update_job.h"
#include "update/update_texts.h"

#include <algorithm>

namespace quarzel::cli
{
namespace
{

// The label of a transfer bar, padded so both bars start at the same column.
std::string TransferLabel(MessageId id)
{
    const std::size_t width =
        std::max(DisplayWidth(i18n::Text(msg::rsbarprogram)), DisplayWidth(i18n::Text(msg::rsbarverify)));
    return PadToWidth(i18n::Text(id), width);
}

} // namespace

// The bars hold a reference to this object's m_activeLine, so a copied object would have bars that
// still write to the first one's string.
TerminalUpdateUi::TerminalUpdateUi(const std::string& fileName, bool terminal, std::FILE* out)
    : m_out(out), m_fileName(fileName),
      m_connect(i18n::Text(msg::rsbarconnect), false, terminal, m_activeLine, out),
      m_write(TransferLabel(msg::rsbarprogram), true, terminal, m_activeLine, out),
      m_verify(TransferLabel(msg::rsbarverify), true, terminal, m_activeLine, out)
{
}

void TerminalUpdateUi::Information(const std::string& text, InfoKind)
{
    Print(m_out, "[Info] " + TerminalText(text));
}

void TerminalUpdateUi::Failed(const UpdateFailure& failure)
{
    // An unexpected failure's box repeats its information line.
    if (failure.Kind == FailureKind::Unexpected)
        return;
    // An empty box text means there is nothing to show for this failure.
    if (const std::string box = UpdateTexts::FailureBox(failure, false); !box.empty())
        Print(stderr, "*** " + TerminalText(box));
}

void TerminalUpdateUi::Note(UpdateNote note, std::int64_t durationMs)
{
    Print(stderr, "*** " + TerminalText(UpdateTexts::NoteBox(note, durationMs)));
}

void TerminalUpdateUi::StatusLine(const std::string& text)
{
    Print(m_out, TerminalText(text));
}

void TerminalUpdateUi::Notice(UpdateNotice notice)
{
    const std::string text = UpdateTexts::NoticeText(notice);
    const bool visible = notice != UpdateNotice::Off;
    // A notice repeated in a row is printed once. Off prints nothing but clears the memory, so the
    // same notice prints again after it.
    if (visible && text != m_notice)
        Print(m_out, ">>> " + text + " <<<");
    m_notice = visible ? text : std::string();
}

void TerminalUpdateUi::Progress(UpdatePhase phase, std::int32_t done, std::int32_t total)
{
    // Other phases have no bar and draw nothing.
    if (phase == UpdatePhase::Connecting)
        m_connect.Show(done, total);
    else if (phase == UpdatePhase::Programming)
        m_write.Show(done, total);
    else if (phase == UpdatePhase::Verifying)
        m_verify.Show(done, total);
}

bool TerminalUpdateUi::Ask(UpdateQuestion, const std::string& text)
{
    Print(stderr, "*** " + TerminalText(text));
    return false;
}

void TerminalUpdateUi::Finished(const UpdateResult& result)
{
    // Any outcome but Succeeded gets the failure text, an interruption included.
    m_resultLine = result.Outcome == UpdateOutcome::Succeeded
                       ? Format(msg::rsstatussuccess, {UpdateJob::FileNamePart(m_fileName)})
                       : i18n::Text(msg::rsstatusfailed);
}

void TerminalUpdateUi::PortFinished(const PortResult& result)
{
    // A run refused by its checks, or one that never began, has no result line.
    if (!m_resultLine.empty())
    {
        std::fputs((m_resultLine + "\n").c_str(), m_out);
        std::fflush(m_out);
        // Cleared so that a later call does not print it a second time.
        m_resultLine.clear();
    }
    // An interrupted bar may still be open; ending it lets whatever follows start on its own line.
    if (result.Outcome == UpdateOutcome::Interrupted)
        EndLine();
}

void TerminalUpdateUi::Discard()
{
    m_notice.clear();
    m_resultLine.clear();
}

void TerminalUpdateUi::EndLine()
{
    if (m_activeLine.empty())
        return;
    std::fputs("\n", m_out);
    std::fflush(m_out);
    m_activeLine.clear();
}

void TerminalUpdateUi::Print(std::FILE* stream, const std::string& text)
{
    // The bar is cleared on m_out even when the text goes to stderr, as both may share one
    // terminal. The flush makes that happen before the text appears.
    if (!m_activeLine.empty())
    {
        // After a signal the bar stays on its line, so one sees how far the run got.
        std::fputs(RunInterruption::Pending() != 0 ? "\n" : "\r\033[K", m_out);
        std::fflush(m_out);
        m_activeLine.clear();
    }
    std::fputs((text + "\n").c_str(), stream);
    std::fflush(stream);
}

} // namespace quarzel::cli
