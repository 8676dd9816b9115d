#pragma once

#include <cstdint>

namespace quarzel
{

// Milliseconds and blocking sleeps, behind an interface so protocol tests run on virtual time.
class Clock
{
public:
    virtual ~Clock() = default;
    // Monotonic milliseconds since an arbitrary start.
    virtual std::int64_t NowMs() = 0;
    virtual void SleepMs(int ms) = 0;
};

// The machine's steady clock.
Clock& SystemClock();

} // namespace quarzel
