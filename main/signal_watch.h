#pragma once

#include <QTimer>

#include <functional>

namespace quarzel
{

class MainWindow;

// SIGINT, SIGTERM, SIGHUP (Windows: Ctrl+C in the console it was started from) for the window: a
// run ends in order at its next step (the update sequence sees the signal itself), an open box is
// closed so that it holds nothing up, and once no run goes on the window ends with 128 + the
// signal's number through quit.
class SignalWatch
{
  public:
    // Looks for a signal (RunInterruption, installed by the caller) while the window lives.
    SignalWatch(MainWindow& window, std::function<void(int exitCode)> quit);
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

  private:
    void Look();

    MainWindow& m_window;
    std::function<void(int)> m_quit;
    QTimer m_timer;
};

} // namespace quarzel
