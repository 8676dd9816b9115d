#pragma once

#include "tests/support/child_process.h"

#include <string>
#include <vector>

namespace quarzel::test
{

// quarzel-devsim as a child process: started with the given options, its pseudo-terminal read from
// the first line it prints; stopped (SIGTERM) when the object goes.
class DevsimProcess
{
  public:
    explicit DevsimProcess(const std::vector<std::string>& args);
    ~DevsimProcess();
    DevsimProcess(const DevsimProcess&) = delete;
    DevsimProcess& operator=(const DevsimProcess&) = delete;

    // The device the host opens.
    const std::string& Port() const { return m_port; }
    // Exit status (128 + signal when a signal ended it) once it ended within timeoutMs; -1 while it
    // still runs.
    int Wait(int timeoutMs);
    // SIGTERM, then the exit status.
    int Stop();

    static std::string Executable();

  private:
    ChildProcess m_child;
    std::string m_port;
};

} // namespace quarzel::test
