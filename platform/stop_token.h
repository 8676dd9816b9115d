#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace quarzel
{

// A request to end an update run early: the window's cancel sets it, and a pending signal
// (RunInterruption) counts as one. The run checks it between its steps, between connection
// attempts and between blocks; its pauses wait on it, so a request cuts them short.
class StopToken
{
  public:
    // The reason of a cancel from the window (signals give their number).
    static constexpr int UserRequest = -1;

    virtual ~StopToken() = default;

    // The first request wins; later ones change nothing.
    void RequestStop(int reason = UserRequest);
    // The reason of the request (a signal number or UserRequest); 0 when none came.
    int Reason() const;
    bool StopRequested() const { return Reason() != 0; }
    // Throws RunInterrupted with the reason when a stop was requested.
    // Virtual so protocol tests see where the session looks.
    virtual void ThrowIfRequested() const;
    // Waits ms milliseconds unless a stop is requested first. True when the time ran out.
    bool WaitFor(int ms) const;

  private:
    std::atomic<int> m_reason{0};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_wake;
};

} // namespace quarzel
