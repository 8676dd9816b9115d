#pragma once

namespace quarzel
{

// Sets input and output speed of an open tty to any rate, keeping the other settings. On Linux this
// uses termios2 with BOTHER, so rates without a B-constant (14400, 28800, 128000) work; elsewhere
// only the standard rates do. Returns 0 or an errno value (EINVAL: the rate is not possible).
int SetPosixLineSpeed(int fd, int baudRate);

// The output speed the driver reports, in baud; -1 on failure.
int GetPosixLineSpeed(int fd);

} // namespace quarzel
