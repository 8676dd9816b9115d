#pragma once
// A shell command line run to its end, its stdout read whole (POSIX tests only).
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace quarzel::test
{

struct CommandResult
{
    int Code = -1;      // exit code; -1 when it did not start or ended by a signal
    std::string Output; // what it wrote to stdout (add " 2>&1" to the command for both)
};

inline CommandResult RunCommand(const std::string& command)
{
    CommandResult result;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.Output.append(buffer, n);
    const int status = ::pclose(pipe);
    result.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace quarzel::test
