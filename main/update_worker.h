#pragma once

#include "platform/clock.h"
#include "platform/stop_token.h"
#include "protocol/progress.h"
#include "tools/memory_buffer.h"
#include "update/update_decisions.h"
#include "update/update_job.h"
#include "update/update_observer.h"
#include "update/update_options.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QObject;
class QThread;

namespace quarzel
{

// Runs one update job at a time on a thread of its own. The job's events reach the window's
// observer on the window's thread, in order: lines and notices queued, boxes and questions blocking
// the job until they are answered, bar positions coalesced. Only the stop token and these posted
// calls cross the threads.
class UpdateWorker : public UpdateObserver, public UpdateDecisions
{
  public:
    // context: the object whose thread the view lives on; view and decisions act there.
    UpdateWorker(QObject& context, UpdateObserver& view, UpdateDecisions& decisions);
    ~UpdateWorker() override;

    // A new job with these options: its checks, the reload (reloadFirmware) and the start question,
    // on the calling (window) thread. False when it was refused or declined.
    bool Prepare(const UpdateOptions& options, MemoryBuffer& firmware, UpdateJob::PortFactory createPort,
                 Clock& clock, const std::function<void()>& reloadFirmware);
    // Runs the prepared job on the worker thread; done runs on the window's thread once the thread
    // has ended, after every event of the job.
    void Start(std::function<void(const UpdateResult&)> done);
    // A run started and has not yet reported done.
    bool Running() const { return m_thread != nullptr; }
    // Asks the run to end in order (port released, log written).
    void RequestStop();
    // Processes the window's events until the run has reported done.
    void WaitUntilDone();

    // UpdateObserver and UpdateDecisions, called by the job on either thread.
    void PhaseStarted(UpdatePhase phase) override;
    void StatusLine(const std::string& text) override;
    void Information(const std::string& text, InfoKind kind, InfoShow show) override;
    void Notice(bool on, const std::string& text, unsigned intervalMs) override;
    Progress& UpdateProgress() override { return *m_bars[0]; }
    Progress& ConnectProgress() override { return *m_bars[1]; }
    Progress& WriteProgress() override { return *m_bars[2]; }
    Progress& VerifyProgress() override { return *m_bars[3]; }
    void Finished(const UpdateResult& result) override;
    bool Ask(UpdateQuestion question, const std::string& text) override;

  private:
    // Keeps the numbers where the job reads them and shows them on the window's bar.
    class Bar : public PlainProgress
    {
      public:
        Bar(QObject& context, Progress& shown) : m_context(context), m_shown(shown) {}
        void SetPosition(int position) override;
        void SetMax(int max) override;

      private:
        void Post();

        QObject& m_context;
        Progress& m_shown;
        std::atomic<int> m_position{0};
        std::atomic<int> m_max{100};
        std::atomic<bool> m_posted{false};
    };

    bool OnContextThread() const;
    // Runs call on the window's thread: at once from there, else queued (or waiting for it).
    void Deliver(std::function<void()> call, bool wait);

    QObject& m_context;
    UpdateObserver& m_view;
    UpdateDecisions& m_decisions;
    std::unique_ptr<Bar> m_bars[4];
    std::unique_ptr<StopToken> m_stop;
    std::unique_ptr<UpdateJob> m_job;
    QThread* m_thread = nullptr;
};

} // namespace quarzel
