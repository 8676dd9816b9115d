#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace quarzel::test
{

// quarzel-cli (or a shell command) as a child process whose stdout and stderr go to a
// pseudo-terminal (so it draws its progress lines) or to a pipe, read by the test as it runs.
class CliChild
{
  public:
    enum class Output
    {
        Terminal,
        Pipe,
    };

    CliChild(const std::vector<std::string>& argv, Output output);
    ~CliChild();
    CliChild(const CliChild&) = delete;
    CliChild& operator=(const CliChild&) = delete;

    // Reads output until it holds text; false after timeoutMs or at its end without it.
    bool WaitFor(const std::string& text, int timeoutMs);
    void Signal(int signal);
    // Waits until the child catches signal (its handler is installed); false after timeoutMs.
    bool WaitUntilCaught(int signal, int timeoutMs);
    // Stops the child (SIGSTOP) at a moment when it has the file at path open; false when it did
    // not have it open within timeoutMs. Signal(SIGCONT) lets it go on.
    bool StopWhileOpen(const std::string& path, int timeoutMs);
    // The reader goes away: our end of the output is closed.
    void CloseOutput();
    // Exit code, or -signal when a signal ended it; -1000 when it still runs after timeoutMs.
    int Wait(int timeoutMs);
    // Everything read so far (after Wait: everything).
    const std::string& Text() const { return m_text; }

  private:
    void ReadSome(int timeoutMs);

    pid_t m_pid = -1;
    int m_fd = -1;
    std::string m_text;
};

} // namespace quarzel::test
