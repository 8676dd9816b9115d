/*
 * Lets a run be stopped by a request on the token or by a recorded signal. The token's own reason
 * takes precedence over a signal, and waits watch for both.
 */
#include "platform/stop_token.h"

#include "platform/run_interruption.h"

#include <algorithm>
#include <chrono>

namespace quarzel
{

namespace
{

// A signal handler cannot wake a condition variable: waits look for a signal this often.
constexpr int SignalPollMs = 20;

} // namespace

void StopToken::RequestStop(int reason)
{
    {
        // Taking the mutex keeps the request from falling between a waiter's check and its sleep,
        // where the wake-up would be lost.
        std::lock_guard<std::mutex> lock(m_mutex);
        int expected = 0;
        m_reason.compare_exchange_strong(expected, reason);
    }
    m_wake.notify_all();
}

int StopToken::Reason() const
{
    if (const int reason = m_reason.load())
        return reason;
    return RunInterruption::Pending();
}

void StopToken::ThrowIfRequested() const
{
    if (const int reason = Reason())
        throw RunInterrupted{reason};
}

bool StopToken::WaitFor(int ms) const
{
    using namespace std::chrono;
    const auto end = steady_clock::now() + milliseconds(std::max(ms, 0));
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!StopRequested())
    {
        const auto now = steady_clock::now();
        if (now >= end)
            return true;
        // A wait of 50 ms sleeps at most 20, 20 and 10 ms, checking for a stop before each.
        m_wake.wait_for(lock, std::min<steady_clock::duration>(end - now, milliseconds(SignalPollMs)));
    }
    return false;
}

} // namespace quarzel
