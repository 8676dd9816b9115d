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
    PortUpdateUi(PortReporter& reporter, std::size_t port, std::int32_t imageBytes);

    // While set, lines are held back until the bootloader has answered, and dropped by Discard (which
    // also starts the next run's holding): a
    // port waiting for its next board must not fill the output with one failed attempt after
    // another.
    void HoldUntilConnected(bool hold);
    void Discard() override;
    void ShowHeld() override;
    const std::string& LastBoxText() const override { return m_lastBox; }
    void RunnerLine(const std::string& text) override { m_reporter.Line(m_port, text); }
    void PortFinished(const PortResult& result) override { m_reporter.Finished(m_port, result); }

    void PhaseStarted(UpdatePhase) override {}
    void StatusLine(const std::string& text) override;
    void Information(const std::string& text, InfoKind kind, InfoShow show) override;
    void Notice(bool on, const std::string& text, unsigned intervalMs) override;
    void Finished(const UpdateResult&) override {}
    // Shows the question and answers No.
    bool Ask(UpdateQuestion question, const std::string& text) override;
    Progress& UpdateProgress() override { return m_overall; }
    Progress& ConnectProgress() override { return m_connect; }
    Progress& WriteProgress() override { return m_write; }
    Progress& VerifyProgress() override { return m_verify; }

  private:
    // A bar that tells the port's output when it moved.
    class Bar : public PlainProgress
    {
      public:
        Bar(PortUpdateUi& owner, bool transfer) : m_owner(owner), m_transfer(transfer) {}
        void SetPosition(int position) override;
        std::int64_t StartMs() const { return m_startMs; }

      private:
        PortUpdateUi& m_owner;
        bool m_transfer;
        std::int64_t m_startMs = 0;
    };

    void Emit(const std::string& text);
    void Moved(Bar& bar, bool transfer);
    bool Connected();

    PortReporter& m_reporter;
    std::size_t m_port;
    std::int32_t m_imageBytes;
    bool m_hold = false;
    bool m_released = false; // the bootloader answered in this run: nothing is held any more
    std::vector<std::string> m_held;
    std::string m_lastBox;
    std::string m_notice;
    PortProgress m_progress;
    Bar m_overall;
    Bar m_connect;
    Bar m_write;
    Bar m_verify;
};

} // namespace quarzel::cli
