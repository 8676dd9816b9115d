/*
 * Waits in 100 ms slices, with a chance to handle messages after each one.
 */
#include "update/delay_with_messages.h"

namespace quarzel
{

int DelayCycles(int ms)
{
    if (ms <= 0)
        return 0;
    int n = ms / 100;
    const int rest = ms % 100;
    // For 350, n is 3 and odd, so it becomes 4 and the result 5.
    if (rest > 50 || (rest == 50 && n % 2 == 1))
        ++n;
    return n + 1;
}

void DelayWithMessages(int ms, Clock& clock, const std::function<void()>& processMessages)
{
    for (int cycle = DelayCycles(ms); cycle > 0; --cycle)
    {
        clock.SleepMs(100);
        if (processMessages)
            processMessages();
    }
}

} // namespace quarzel
