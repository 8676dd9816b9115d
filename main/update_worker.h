#pragma once

#include "platform/clock.h"
#include "platform/stop_token.h"
#include "tools/memory_buffer.h"
#include "update/update_decisions.h"
#include "update/update_job.h"
#include "update/update_observer.h"
#include "update/update_options.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QObject;
class QThread;

namespace quarzel
{

// Runs one update job at a time on a thread of its own. The job's events reach the window's
// observer on the window's thread, in order: lines and notices queued, notes, failures and questions
// blocking the job until they are answered, progress coalesced. Only the stop token and these posted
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
    // The options of the prepared (or running) job as they take effect; only after a Prepare that
    // gave true.
    const UpdateOptions& Options() const { return m_job->Options(); }
    // A run started and has not yet reported done.
    bool Running() const { return m_thread != nullptr; }
    // Asks the run to end in order (port released, log written).
    void RequestStop();
    // Processes the window's events until the run has reported done.
    void WaitUntilDone();

    // UpdateObserver and UpdateDecisions, called by the job on either thread.
    void PhaseStarted(UpdatePhase phase) override;
    void StatusLine(const std::string& text) override;
    void Information(const std::string& text, InfoKind kind) override;
    void Notice(UpdateNotice notice) override;
    void Progress(UpdatePhase phase, std::int32_t done, std::int32_t total) override;
    void OverallProgress(int step, int steps) override;
    void Note(UpdateNote note, std::int64_t durationMs) override;
    void Failed(const UpdateFailure& failure) override;
    void Finished(const UpdateResult& result) override;
    bool Ask(UpdateQuestion question, const std::string& text) override;

  private:
    // The latest numbers of one phase's progress (or the overall step), passed on to the view by
    // one pending call at a time: a fast transfer does not flood the window's queue.
    class Latest
    {
      public:
        using Show = std::function<void(std::int32_t done, std::int32_t total)>;
        Latest(QObject& context, Show show) : m_context(context), m_show(std::move(show)) {}
        void Set(std::int32_t done, std::int32_t total);

      private:
        QObject& m_context;
        Show m_show;
        std::atomic<std::int64_t> m_numbers{0};
        std::atomic<bool> m_posted{false};
    };
    Latest& LatestOf(UpdatePhase phase);

    bool OnContextThread() const;
    // Runs call on the window's thread: at once from there, else queued (or waiting for it).
    void Deliver(std::function<void()> call, bool wait);

    QObject& m_context;
    UpdateObserver& m_view;
    UpdateDecisions& m_decisions;
    Latest m_overall;
    Latest m_connect;
    Latest m_write;
    Latest m_verify;
    std::unique_ptr<StopToken> m_stop;
    std::unique_ptr<UpdateJob> m_job;
    QThread* m_thread = nullptr;
};

} // namespace quarzel
