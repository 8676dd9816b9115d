#pragma once

#include "platform/clock.h"

#include <cstdint>

namespace quarzel::test
{

// Virtual milliseconds: time moves only when someone sleeps or a fake port waits.
class FakeClock final : public Clock
{
  public:
    std::int64_t NowMs() override { return m_now; }
    void SleepMs(int ms) override
    {
        if (ms > 0)
        {
            m_now += ms;
            m_slept += ms;
        }
    }

    // The run's pauses pass in virtual time too.
    void Pause(int ms, const StopToken&) override { SleepMs(ms); }

    void Advance(std::int64_t ms) { m_now += ms; }
    void AdvanceTo(std::int64_t at)
    {
        if (at > m_now)
            m_now = at;
    }
    // Total time spent in SleepMs.
    std::int64_t Slept() const { return m_slept; }

  private:
    std::int64_t m_now = 0;
    std::int64_t m_slept = 0;
};

} // namespace quarzel::test
