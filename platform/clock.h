#pragma once

#include <cstdint>

namespace quarzel
{

class StopToken;

// Milliseconds and blocking sleeps, behind an interface so protocol tests run on virtual time.
class Clock
{
public:
    virtual ~Clock() = default;
    // Monotonic milliseconds since an arbitrary start.
    virtual std::int64_t NowMs() = 0;
    virtual void SleepMs(int ms) = 0;
    // A pause of the update run: ms milliseconds unless a stop is requested first.
    virtual void Pause(int ms, const StopToken& stop);
};

// The machine's steady clock.
Clock& SystemClock();

} // namespace quarzel
