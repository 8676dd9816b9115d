/*
 * Keeps the one process-wide record of a signal that is to end the run. Request stores it, and the
 * run picks it up later through Pending or ThrowIfPending, which leave it set until Clear.
 */
#include "platform/run_interruption.h"

#include "i18n/catalogue.h"
#include "i18n/format.h"

#include <atomic>
#include <csignal>

namespace quarzel
{
namespace
{

// Written from a signal handler (POSIX) or the console control thread (Windows).
std::atomic<int> PendingSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handlers need a lock-free flag");

} // namespace

int RunInterruption::Pending()
{
    return PendingSignal.load();
}

void RunInterruption::Request(int signal)
{
    // The exchange succeeds only while the flag is 0, so the first signal stays: SIGINT followed
    // by SIGTERM still reports SIGINT.
    int expected = 0;
    PendingSignal.compare_exchange_strong(expected, signal);
}

void RunInterruption::Clear()
{
    PendingSignal.store(0);
}

void RunInterruption::ThrowIfPending()
{
    if (const int signal = Pending())
        throw RunInterrupted{signal};
}

std::string RunInterruption::SignalName(int signal)
{
    switch (signal)
    {
    case SIGINT:
#ifdef _WIN32
        return i18n::Text(msg::rsinterruptctrlc);
#else
        return "SIGINT";
#endif
    case SIGTERM:
        return "SIGTERM";
#ifdef _WIN32
    case SIGBREAK:
        return i18n::Text(msg::rsinterruptctrlbreak);
#else
    case SIGHUP:
        return "SIGHUP";
#endif
    default:
        return Format(msg::rsinterruptsignal, {signal});
    }
}

} // namespace quarzel
