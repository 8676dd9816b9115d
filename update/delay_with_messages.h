#pragma once

#include "platform/clock.h"

#include <functional>

namespace quarzel
{

// Number of 100 ms cycles DelayWithMessages makes: round(ms / 100), halves to even, plus one;
// none for ms <= 0. 500 gives 6, 150 and 250 give 3, 50 gives 1.
int DelayCycles(int ms);

// Sleeps 100 ms and lets processMessages run, DelayCycles(ms) times.
void DelayWithMessages(int ms, Clock& clock, const std::function<void()>& processMessages);

} // namespace quarzel
