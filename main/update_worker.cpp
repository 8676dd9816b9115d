#include "main/update_worker.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace quarzel
{

UpdateWorker::UpdateWorker(QObject& context, UpdateObserver& view, UpdateDecisions& decisions)
    : m_context(context), m_view(view),
      m_decisions(decisions), m_bars{std::make_unique<Bar>(context, view.UpdateProgress()),
                                     std::make_unique<Bar>(context, view.ConnectProgress()),
                                     std::make_unique<Bar>(context, view.WriteProgress()),
                                     std::make_unique<Bar>(context, view.VerifyProgress())}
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
    m_stop = std::make_unique<StopToken>();
    m_job =
        std::make_unique<UpdateJob>(options, firmware, std::move(createPort), *this, *this, *m_stop, clock);
    if (m_job->Prepare(reloadFirmware))
        return true;
    m_job.reset();
    return false;
}

void UpdateWorker::Start(std::function<void(const UpdateResult&)> done)
{
    if (!m_job || m_thread)
        return;
    for (auto& bar : m_bars)
    {
        bar->SetStep(1);
        bar->SetMax(100);
        bar->SetPosition(0);
    }
    auto result = std::make_shared<UpdateResult>();
    UpdateJob* job = m_job.get();
    m_thread = QThread::create([job, result] { *result = job->Run(); });
    QObject::connect(m_thread, &QThread::finished, &m_context,
                     [this, result, done = std::move(done)]
                     {
                         m_thread->wait();
                         delete m_thread;
                         m_thread = nullptr;
                         m_job.reset();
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
    Deliver([this, text] { m_view.StatusLine(text); }, false);
}

void UpdateWorker::Information(const std::string& text, InfoKind kind, InfoShow show)
{
    Deliver([this, text, kind, show] { m_view.Information(text, kind, show); }, show != InfoShow::List);
}

void UpdateWorker::Notice(bool on, const std::string& text, unsigned intervalMs)
{
    Deliver([this, on, text, intervalMs] { m_view.Notice(on, text, intervalMs); }, false);
}

void UpdateWorker::Finished(const UpdateResult& result)
{
    Deliver([this, result] { m_view.Finished(result); }, false);
}

bool UpdateWorker::Ask(UpdateQuestion question, const std::string& text)
{
    bool answer = false;
    Deliver([this, question, text, &answer] { answer = m_decisions.Ask(question, text); }, true);
    return answer;
}

void UpdateWorker::Bar::SetPosition(int position)
{
    PlainProgress::SetPosition(position);
    m_position = Position();
    Post();
}

void UpdateWorker::Bar::SetMax(int max)
{
    PlainProgress::SetMax(max);
    m_max = Max();
    m_position = Position();
    Post();
}

void UpdateWorker::Bar::Post()
{
    // One pending update at a time carries the latest numbers: a fast transfer does not flood the
    // window's queue.
    if (m_posted.exchange(true))
        return;
    QMetaObject::invokeMethod(
        &m_context,
        [this]
        {
            m_posted = false;
            m_shown.SetMax(m_max);
            m_shown.SetPosition(m_position);
        },
        Qt::QueuedConnection);
}

} // namespace quarzel
