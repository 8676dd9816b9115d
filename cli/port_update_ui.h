#pragma once

#include "cli/port_reporter.h"
#include "cli/port_ui.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quarzel::cli
{

// The update sequence of one port in a multi-port run: its lines and progress go to the shared
// reporter under the port's index; nothing is asked (as with messages hidden).
class PortUpdateUi : public PortUi
{
  public:
    PortUpdateUi(PortReporter& reporter, std::size_t port);

    // While set, lines are held back until the bootloader has answered, and dropped by Discard (which
    // also starts the next run's holding): a
    // port waiting for its next board must not fill the output with one failed attempt after
    // another.
    void HoldUntilConnected(bool hold);
    void Discard() override;
    void ShowHeld() override;
    void RunnerLine(const std::string& text) override { m_reporter.Line(m_port, text); }
    void PortFinished(const PortResult& result) override { m_reporter.Finished(m_port, result); }

    void PhaseStarted(UpdatePhase phase) override;
    void StatusLine(const std::string& text) override;
    void Information(const std::string& text, InfoKind kind) override;
    void Notice(UpdateNotice notice) override;
    void Progress(UpdatePhase phase, std::int32_t done, std::int32_t total) override;
    void OverallProgress(int, int) override {}
    void Note(UpdateNote note, std::int64_t durationMs) override;
    void Failed(const UpdateFailure& failure) override;
    void Finished(const UpdateResult&) override {}
    // Shows the question and answers No.
    bool Ask(UpdateQuestion question, const std::string& text) override;

  private:
    void Emit(const std::string& text);
    void EmitHeld();

    PortReporter& m_reporter;
    std::size_t m_port;
    bool m_hold = false;
    bool m_released = false; // the bootloader answered in this run: nothing is held any more
    std::vector<std::string> m_held;
    std::string m_notice;
    PortProgress m_progress;
    std::int64_t m_phaseStartMs = 0; // when the moving phase reported 0 done
};

} // namespace quarzel::cli
