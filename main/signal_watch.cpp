#include "main/signal_watch.h"

#include "main/main_window.h"
#include "platform/run_interruption.h"

#include <QApplication>
#include <QDialog>

namespace quarzel
{

SignalWatch::SignalWatch(MainWindow& window, std::function<void(int exitCode)> quit)
    : m_window(window), m_quit(std::move(quit))
{
    QObject::connect(&m_timer, &QTimer::timeout, &window, [this] { Look(); });
    m_timer.start(100);
}

void SignalWatch::Look()
{
    const int signal = RunInterruption::Pending();
    if (signal == 0)
        return;
    // A box of the run holds the run (it waits for the answer) and so the port: nobody is going to
    // answer it. Rejected, a question is answered no and a report counts as read; a run that asked
    // sees the signal and ends in order. One box a look, as closing one may open the next.
    if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
        box->reject();
    if (!m_window.IsUpdateRunning())
        m_quit(RunInterruption::ExitCode(signal));
}

} // namespace quarzel
