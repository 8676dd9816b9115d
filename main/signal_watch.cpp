#include "main/signal_watch.h"

#include "main/main_window.h"
#include "platform/run_interruption.h"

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
    if (signal != 0 && !m_window.IsUpdateRunning())
        m_quit(RunInterruption::ExitCode(signal));
}

} // namespace quarzel
