#pragma once

namespace quarzel
{

#ifndef _WIN32
// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that nothing opened later
// (a serial port, a log file) takes their place and receives the program's output. Call it first.
void EnsureStandardDescriptors();
#endif

} // namespace quarzel
