#pragma once

#include "cli/port_ui.h"
#include "cli/terminal_progress.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace quarzel::cli
{

// The update of a single port on a terminal: status and information lines on out, boxes on stderr,
// every question answered No (the run is non-interactive, as with messages hidden), and the result
// line at the end.
class TerminalUpdateUi : public PortUi
{
  public:
    // fileName: the firmware file, as the result line names it.
    TerminalUpdateUi(const std::string& fileName, bool terminal, std::FILE* out);

    void PhaseStarted(UpdatePhase) override {}
    void Information(const std::string& text, InfoKind kind) override;
    void StatusLine(const std::string& text) override;
    void Notice(UpdateNotice notice) override;
    void Progress(UpdatePhase phase, std::int32_t done, std::int32_t total) override;
    void OverallProgress(int, int) override {}
    void Note(UpdateNote note, std::int64_t durationMs) override;
    void Failed(const UpdateFailure& failure) override;
    bool Ask(UpdateQuestion, const std::string& text) override;
    // Keeps the result line until the runner is done with the port (its log written).
    void Finished(const UpdateResult& result) override;

    // The runner's own lines are why a run did not start: stderr, as boxes.
    void RunnerLine(const std::string& text) override { Print(stderr, text); }
    void PortFinished(const PortResult& result) override;
    void Discard() override;
    // Nothing is held back on a terminal of one port.
    void ShowHeld() override {}

  private:
    void Print(std::FILE* stream, const std::string& text);
    // Leaves the terminal on a fresh line: a progress line still open is ended, not left dangling.
    void EndLine();

    std::FILE* m_out;
    std::string m_fileName;
    std::string m_activeLine;
    std::string m_notice;
    std::string m_resultLine; // from the job's end until the port's
    TerminalProgress m_connect;
    TerminalProgress m_write;
    TerminalProgress m_verify;
};

} // namespace quarzel::cli
