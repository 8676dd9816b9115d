/*
 * Implements the system clock on steady_clock, so its times serve for differences and do not jump
 * when the wall clock is set; Pause waits on the stop token instead of sleeping.
 */
#include "platform/clock.h"

#include "platform/stop_token.h"

#include <chrono>
#include <thread>

namespace quarzel
{
namespace
{

class SteadyClock final : public Clock
{
public:
    std::int64_t NowMs() override
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    void SleepMs(int ms) override
    {
        if (ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
};

} // namespace

void Clock::Pause(int ms, const StopToken& stop)
{
    stop.WaitFor(ms);
}

Clock& SystemClock()
{
    static SteadyClock clock;
    return clock;
}

} // namespace quarzel
