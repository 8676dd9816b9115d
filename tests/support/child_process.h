#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quarzel::test
{

// A program as a child process (POSIX), in its own process group so a signal meant for it never
// reaches the test. Its stdout goes to a pseudo-terminal (so it draws what it draws on a terminal)
// or to a pipe, read by the test as it runs; its stderr joins that output, stays the test's own, or
// goes to a file. Killed when the object goes. A child may also run a function of the test instead
// of a program (another process holding a lock, a user without rights).
class ChildProcess
{
  public:
    enum class Output
    {
        Terminal,
        Pipe,
    };

    enum class ErrorOutput
    {
        WithOutput,
        Inherited,
        ToFile,
    };

    // argv[0] is the program's path. errorFile is used with ErrorOutput::ToFile.
    ChildProcess(const std::vector<std::string>& argv, Output output,
                 ErrorOutput errorOutput = ErrorOutput::WithOutput, const std::string& errorFile = {});
    // A copy of the test that runs body and ends with its result (an exception ends it with 125),
    // without the test's exit handlers. Its stdout goes to a pipe, its stderr stays the test's.
    explicit ChildProcess(const std::function<int()>& body);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return m_pid; }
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
    // Exit code, or -signal when a signal ended it; Running when it still runs after timeoutMs.
    // Once it has ended, every later call gives the same code at once.
    int Wait(int timeoutMs);
    // Waits for the end, however long it takes; the code as Wait gives it.
    int WaitForExit();
    // SIGTERM, then (after timeoutMs) SIGKILL to its process group; the code as Wait gives it.
    int Stop(int timeoutMs = 5000);
    // SIGKILL to its process group, then the code as Wait gives it.
    int Kill();
    // Everything read so far (after Wait: everything).
    const std::string& Text() const { return m_text; }
    // The child's peak resident memory in KiB, once it has ended.
    long PeakKb() const { return m_peakKb; }

    static constexpr int Running = -1000;

  private:
    // Forks with stdout to output and stderr as errorOutput says; the child runs inChild, which
    // does not return.
    void Start(Output output, ErrorOutput errorOutput, const std::string& errorFile,
               const std::function<void()>& inChild);
    void ReadSome(int timeoutMs);

    pid_t m_pid = -1;
    int m_fd = -1;
    int m_code = Running;
    long m_peakKb = 0;
    std::string m_text;
};

struct CommandResult
{
    int Code = -1;      // exit code; -1 when it ended by a signal
    std::string Output; // what it wrote to stdout (add " 2>&1" to the command for both)
};

// A shell command line run to its end, its stdout read whole.
CommandResult RunCommand(const std::string& command);

} // namespace quarzel::test
