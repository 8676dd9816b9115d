#include "platform/run_interruption.h"

#include "platform/posix_emergency_restore.h"

#include <csignal>

namespace quarzel
{
namespace
{

constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int EndingSignalCount = sizeof(EndingSignals) / sizeof(EndingSignals[0]);

// Which of them we handle; set before any handler is installed, read by the handler only.
volatile sig_atomic_t Handled[EndingSignalCount] = {};

void OnEndingSignal(int signal)
{
    if (RunInterruption::Pending() == 0)
    {
        RunInterruption::Request(signal);
        return;
    }
    // The second one: the user insists, the program ends at once. What the ports and claims changed
    // is undone here, as the run cannot do it any more; then the default way out. One ignored at
    // start (nohup) stays ignored.
    PosixEmergencyRestore::Run();
    struct sigaction fallback
    {
    };
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (int i = 0; i < EndingSignalCount; ++i)
        if (Handled[i])
            sigaction(EndingSignals[i], &fallback, nullptr);
    // Delivered once this handler returns, which unblocks it.
    raise(signal);
}

} // namespace

void RunInterruption::Install()
{
    struct sigaction action
    {
    };
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    for (int s : EndingSignals)
        sigaddset(&action.sa_mask, s);
    // No SA_RESTART: a wait in progress returns early, so the run sees the request sooner.
    action.sa_flags = 0;
    for (int i = 0; i < EndingSignalCount; ++i)
    {
        // A signal ignored at start was meant to be (nohup): it must not end the run either.
        struct sigaction found
        {
        };
        if (sigaction(EndingSignals[i], nullptr, &found) == 0 && found.sa_handler == SIG_IGN)
            continue;
        Handled[i] = 1;
    }
    for (int i = 0; i < EndingSignalCount; ++i)
        if (Handled[i])
            sigaction(EndingSignals[i], &action, nullptr);

    struct sigaction ignore
    {
    };
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

} // namespace quarzel
