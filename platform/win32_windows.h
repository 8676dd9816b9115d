#pragma once

// The Windows API as every Win32 file of ours takes it: without its rarely used parts and without
// the min and max macros that break std::min and std::max.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
