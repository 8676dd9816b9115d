#include "platform/run_interruption.h"

#include <csignal>

namespace quarzel
{
namespace
{

constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

void OnEndingSignal(int signal)
{
    RunInterruption::Request(signal);
    // The next one takes the default way out: the user insists.
    struct sigaction fallback
    {
    };
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (int s : EndingSignals)
        sigaction(s, &fallback, nullptr);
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
    for (int s : EndingSignals)
        sigaction(s, &action, nullptr);

    struct sigaction ignore
    {
    };
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

} // namespace quarzel
