#pragma once

#include "tests/support/child_process.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace quarzel::test
{

// quarzel-chipsim as a child process: its pseudo-terminal read from the first line it prints, its
// later lines (APP RUNNING) read on demand, its stderr (errors and the closing summary) in a file.
// Stopped with SIGTERM when the object goes.
class ChipsimProcess
{
  public:
    ChipsimProcess(const std::vector<std::string>& args, const std::string& stderrFile);
    ~ChipsimProcess();
    ChipsimProcess(const ChipsimProcess&) = delete;
    ChipsimProcess& operator=(const ChipsimProcess&) = delete;

    const std::string& Port() const { return m_port; }
    // While it runs (for its CPU time in /proc).
    pid_t Pid() const { return m_child.Pid(); }
    // Reads stdout until it holds text; false after timeoutMs or at its end.
    bool WaitFor(const std::string& text, int timeoutMs) { return m_child.WaitFor(text, timeoutMs); }
    // Everything printed on stdout so far.
    const std::string& Output() const { return m_child.Text(); }
    // Exit status once it ended by itself within timeoutMs; -1 while it still runs.
    int Wait(int timeoutMs);
    // SIGTERM, then the exit status (0: no overrun, no check error).
    int Stop();

  private:
    ChildProcess m_child;
    std::string m_port;
};

} // namespace quarzel::test
