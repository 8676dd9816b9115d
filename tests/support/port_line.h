#pragma once

#include "tests/support/child_process.h"

#include <stdexcept>
#include <string>

namespace quarzel::test
{

// The simulators print "PORT <device>" as their first line once the device can be opened.
inline std::string PortLine(ChildProcess& child, const std::string& program)
{
    if (!child.WaitFor("\n", 10000) || child.Text().rfind("PORT ", 0) != 0)
    {
        child.Stop();
        throw std::runtime_error(program + " printed no port: " + child.Text());
    }
    return child.Text().substr(5, child.Text().find('\n') - 5);
}

// A shell's way of giving an exit code: 128 + signal for a signal, -1 while it still runs.
inline int ExitStatus(int code)
{
    if (code == ChildProcess::Running)
        return -1;
    return code < 0 ? 128 - code : code;
}

} // namespace quarzel::test
