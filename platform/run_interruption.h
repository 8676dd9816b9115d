#pragma once

#include <string>

namespace quarzel
{

// Thrown out of the update sequence when a run is to end on a signal. Deliberately not a
// std::exception: the phases' error reports must let it pass, only the start handler takes it.
struct RunInterrupted
{
    int Signal = 0;
};

// The signals that end an update run in order: SIGINT, SIGTERM and SIGHUP (Windows: Ctrl+C and
// Ctrl+Break). The first one is only recorded; the run notices it at its next step, releases the
// port and writes its log. A second one ends the program at once.
class RunInterruption
{
  public:
    // Installs the handlers. On POSIX it also ignores SIGPIPE, so a reader of our output that went
    // away never ends an update.
    static void Install();
    // The recorded signal number; 0 when none came.
    static int Pending();
    // Records a signal as the handlers do (also for tests).
    static void Request(int signal);
    static void Clear();
    // Throws RunInterrupted when a signal is pending.
    static void ThrowIfPending();
    // 128 + the signal number, as shells report a program ended by that signal.
    static int ExitCode(int signal) { return 128 + signal; }
    // "SIGINT", "SIGTERM", "SIGHUP" (Windows: "Strg+C", "Strg+Pause").
    static std::string SignalName(int signal);
};

} // namespace quarzel
