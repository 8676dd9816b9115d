#pragma once

namespace quarzel::sim
{

// SIGTERM and SIGINT become a byte on a pipe whose read end (returned; -1 when no pipe could be
// made) a simulator's loop watches, so that it ends in order: flash file written, port link
// removed. SIGPIPE is ignored: a reader that went away is a failed write, not the end. Once per
// process.
int CatchStopSignals();

} // namespace quarzel::sim
