/*
 * Turns SIGTERM and SIGINT into bytes on a pipe, which is non-blocking so that a handler meeting a
 * full pipe drops its byte instead of hanging.
 */
#include "sim/stop_signals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace quarzel::sim
{
namespace
{

int StopPipe[2] = {-1, -1};

void OnStopSignal(int)
{
    // A failing write would change errno under the interrupted code.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = write(StopPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

int CatchStopSignals()
{
    if (pipe2(StopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return -1;
    struct sigaction action
    {
    };
    action.sa_handler = OnStopSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
    return StopPipe[0];
}

} // namespace quarzel::sim
