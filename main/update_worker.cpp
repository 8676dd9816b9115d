/*
 * Carries an update job on a worker thread to a view on the thread of m_context. Prepare builds
 * and checks the job, Start runs it, and the handler of the thread's end frees both before it
 * reports done. In between the job calls this object as its observer and decision maker, and
 * Deliver or a Latest takes each call across. m_thread doubles as the running flag and has no
 * lock, so Prepare, Start and WaitUntilDone belong on the window's thread.
 */
#include "main/update_worker.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace quarzel
{

UpdateWorker::UpdateWorker(QObject& context, UpdateObserver& view, UpdateDecisions& decisions)
    : m_context(context), m_view(view), m_decisions(decisions),
      m_overall(context,
                [&view](std::int32_t done, std::int32_t total) { view.OverallProgress(done, total); }),
      m_connect(context, [&view](std::int32_t done, std::int32_t total)
                { view.Progress(UpdatePhase::Connecting, done, total); }),
      m_write(context, [&view](std::int32_t done, std::int32_t total)
              { view.Progress(UpdatePhase::Programming, done, total); }),
      m_verify(context, [&view](std::int32_t done, std::int32_t total)
               { view.Progress(UpdatePhase::Verifying, done, total); })
{
}

UpdateWorker::~UpdateWorker()
{
    if (m_thread)
    {
        // The owner waits for the end before it goes; this is the last line of defence.
        RequestStop();
        WaitUntilDone();
    }
}

bool UpdateWorker::Prepare(const UpdateOptions& options, MemoryBuffer& firmware,
                           UpdateJob::PortFactory createPort, Clock& clock,
                           const std::function<void()>& reloadFirmware)
{
    if (m_thread)
        return false;
    // A new token for each job, so a stop asked of an earlier run does not end this one.
    m_stop = std::make_unique<StopToken>();
    m_job =
        std::make_unique<UpdateJob>(options, firmware, std::move(createPort), *this, *this, *m_stop, clock);
    if (m_job->Prepare(reloadFirmware))
        return true;
    // Without a job, a Start after a refusal does nothing.
    m_job.reset();
    return false;
}

void UpdateWorker::Start(std::function<void(const UpdateResult&)> done)
{
    if (!m_job || m_thread)
        return;
    // Shared by the thread, which writes it, and the handler, which reads it after the thread has
    // ended.
    auto result = std::make_shared<UpdateResult>();
    UpdateJob* job = m_job.get();
    m_thread = QThread::create([job, result] { *result = job->Run(); });
    // Connected before the start, so that even a very short run is noticed. With m_context as
    // receiver the handler runs on the window's thread.
    QObject::connect(m_thread, &QThread::finished, &m_context,
                     [this, result, done = std::move(done)]
                     {
                         // The finished signal comes shortly before the thread has really ended;
                         // deleting it without waiting could hit a running thread.
                         m_thread->wait();
                         delete m_thread;
                         m_thread = nullptr;
                         m_job.reset();
                         // Called last, with thread and job gone, so done may prepare the next run
                         // at once.
                         if (done)
                             done(*result);
                     });
    m_thread->start();
}

void UpdateWorker::RequestStop()
{
    if (m_stop)
        m_stop->RequestStop();
}

void UpdateWorker::WaitUntilDone()
{
    // The job may wait for an answer from this thread: keep serving it until the end.
    while (m_thread)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

bool UpdateWorker::OnContextThread() const
{
    return QThread::currentThread() == m_context.thread();
}

void UpdateWorker::Deliver(std::function<void()> call, bool wait)
{
    // During Prepare the job calls from the window's thread; a blocking queued call to the own
    // thread would deadlock.
    if (OnContextThread())
        call();
    else
        QMetaObject::invokeMethod(&m_context, std::move(call),
                                  wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

void UpdateWorker::PhaseStarted(UpdatePhase phase)
{
    Deliver([this, phase] { m_view.PhaseStarted(phase); }, false);
}

void UpdateWorker::StatusLine(const std::string& text)
{
    // The text is captured by copy, as the queued call may run after the caller's string is gone.
    Deliver([this, text] { m_view.StatusLine(text); }, false);
}

void UpdateWorker::Information(const std::string& text, InfoKind kind)
{
    Deliver([this, text, kind] { m_view.Information(text, kind); }, false);
}

void UpdateWorker::Notice(UpdateNotice notice)
{
    Deliver([this, notice] { m_view.Notice(notice); }, false);
}

UpdateWorker::Latest& UpdateWorker::LatestOf(UpdatePhase phase)
{
    switch (phase)
    {
    case UpdatePhase::Connecting:
        return m_connect;
    case UpdatePhase::Programming:
        return m_write;
    default:
        return m_verify;
    }
}

void UpdateWorker::Progress(UpdatePhase phase, std::int32_t done, std::int32_t total)
{
    if (phase == UpdatePhase::Connecting || phase == UpdatePhase::Programming ||
        phase == UpdatePhase::Verifying)
        LatestOf(phase).Set(done, total);
}

void UpdateWorker::OverallProgress(int step, int steps)
{
    m_overall.Set(step, steps);
}

void UpdateWorker::Note(UpdateNote note, std::int64_t durationMs)
{
    Deliver([this, note, durationMs] { m_view.Note(note, durationMs); }, true);
}

void UpdateWorker::Failed(const UpdateFailure& failure)
{
    Deliver([this, failure] { m_view.Failed(failure); }, true);
}

void UpdateWorker::Finished(const UpdateResult& result)
{
    Deliver([this, result] { m_view.Finished(result); }, false);
}

bool UpdateWorker::Ask(UpdateQuestion question, const std::string& text)
{
    bool answer = false;
    // Capturing answer by reference works only because this call waits: the local outlives the
    // lambda.
    Deliver([this, question, text, &answer] { answer = m_decisions.Ask(question, text); }, true);
    return answer;
}

void UpdateWorker::Latest::Set(std::int32_t done, std::int32_t total)
{
    // Both numbers share one atomic value, so the reader cannot mix two calls: 3 of 10 is stored
    // as 3 * 2^32 + 10. The unsigned casts keep a negative total from spilling into the upper
    // half.
    m_numbers = static_cast<std::int64_t>(static_cast<std::uint64_t>(static_cast<std::uint32_t>(done)) << 32 |
                                          static_cast<std::uint32_t>(total));
    // The numbers are stored first: a call still pending will then pick them up.
    if (m_posted.exchange(true))
        return;
    QMetaObject::invokeMethod(
        &m_context,
        [this]
        {
            // Cleared before the numbers are read, so a Set in between posts another call and the
            // last numbers are not lost.
            m_posted = false;
            const auto numbers = static_cast<std::uint64_t>(m_numbers.load());
            m_show(static_cast<std::int32_t>(numbers >> 32),
                   static_cast<std::int32_t>(numbers & 0xFFFFFFFFu));
        },
        Qt::QueuedConnection);
}

} // namespace quarzel
