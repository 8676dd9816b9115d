/*
 * Runs a program, or a function of the test, in a forked child and gathers what it writes. Both
 * constructors go through Start, which leaves the parent with the pid and the read end of the
 * output. WaitFor and Wait both pull that output in through ReadSome, so it keeps draining while
 * they wait. Wait reaps the child and stores its code; from then on Signal and Kill send nothing,
 * because the kernel may have given the pid to another process.
 */
#include "tests/support/child_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace quarzel::test
{

ChildProcess::ChildProcess(const std::vector<std::string>& argv, Output output, ErrorOutput errorOutput,
                           const std::string& errorFile)
{
    // execv takes writable pointers with a null at the end. They point into args, so args must not
    // change once they are taken.
    std::vector<std::string> args = argv;
    std::vector<char*> pointers;
    for (auto& a : args)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    Start(output, errorOutput, errorFile,
          [&pointers]
          {
              // execv returns only when it fails. The child then ends with 127, as a shell does
              // for a command it cannot find.
              execv(pointers[0], pointers.data());
              _exit(127);
          });
}

ChildProcess::ChildProcess(const std::function<int()>& body)
{
    Start(Output::Pipe, ErrorOutput::Inherited, {},
          [&body]
          {
              // An exception must not get past this lambda, or it would unwind the child's copy of
              // the test's stack.
              int code = 125;
              try
              {
                  code = body();
              }
              catch (...)
              {
              }
              _exit(code);
          });
}

void ChildProcess::Start(Output output, ErrorOutput errorOutput, const std::string& errorFile,
                         const std::function<void()>& inChild)
{
    int ours = -1;
    int theirs = -1;
    if (output == Output::Terminal)
    {
        if (openpty(&ours, &theirs, nullptr, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty");
        // What the program writes, byte for byte: no LF to CR LF.
        termios tio{};
        tcgetattr(theirs, &tio);
        tio.c_oflag &= ~OPOST;
        tcsetattr(theirs, TCSANOW, &tio);
    }
    else
    {
        int fds[2];
        if (pipe(fds) != 0)
            throw std::runtime_error("pipe");
        ours = fds[0];
        theirs = fds[1];
    }
    // A program started later must not inherit our end. While it held a copy, CloseOutput would
    // not make this child's writes fail.
    fcntl(ours, F_SETFD, FD_CLOEXEC);
    int errorFd = -1;
    if (errorOutput == ErrorOutput::ToFile)
    {
        // dup2 gives stderr a copy without the close-on-exec flag, so the program has the file as
        // stderr and not as a second descriptor.
        errorFd = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (errorFd < 0)
        {
            close(ours);
            close(theirs);
            throw std::runtime_error("cannot create " + errorFile);
        }
    }

    m_pid = fork();
    if (m_pid < 0)
        throw std::runtime_error("fork");
    if (m_pid == 0)
    {
        // The group gets the child's pid as its number, which is what lets kill(-m_pid) reach the
        // child and what it starts.
        setpgid(0, 0);
        // An ignored SIGPIPE would survive execv. With the default action, a write after
        // CloseOutput ends the child, and Wait gives -13.
        signal(SIGPIPE, SIG_DFL);
        close(ours);
        dup2(theirs, STDOUT_FILENO);
        if (errorOutput == ErrorOutput::WithOutput)
            dup2(theirs, STDERR_FILENO);
        else if (errorOutput == ErrorOutput::ToFile)
            dup2(errorFd, STDERR_FILENO);
        // If the test runs with a standard descriptor closed, theirs may itself be 0, 1 or 2, and
        // closing it could undo the redirection.
        if (theirs > STDERR_FILENO)
            close(theirs);
        inChild();
        _exit(127);
    }
    // While the parent kept this copy, the output would never reach its end and the drain loop in
    // Wait would not finish.
    close(theirs);
    if (errorFd >= 0)
        close(errorFd);
    m_fd = ours;
}

ChildProcess::~ChildProcess()
{
    // SIGKILL also ends a child that SIGSTOP has stopped, so waitpid does not hang on one.
    if (m_code == Running && m_pid > 0)
    {
        kill(-m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_fd >= 0)
        close(m_fd);
}

void ChildProcess::ReadSome(int timeoutMs)
{
    // Sleeping keeps the polling loop in Wait from spinning once the output is closed.
    if (m_fd < 0)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        return;
    }
    pollfd fds{m_fd, POLLIN, 0};
    if (poll(&fds, 1, timeoutMs) <= 0)
        return;
    char buffer[4096];
    const ssize_t got = read(m_fd, buffer, sizeof buffer);
    if (got > 0)
        m_text.append(buffer, static_cast<std::size_t>(got));
    else if (got == 0 || (errno != EINTR && errno != EAGAIN))
    {
        // End of output (a pseudo-terminal says EIO once the child has closed it).
        close(m_fd);
        m_fd = -1;
    }
}

bool ChildProcess::WaitFor(const std::string& text, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The search covers all text read so far, so an earlier match counts at once, even after the
    // output has closed.
    while (m_text.find(text) == std::string::npos)
    {
        if (m_fd < 0 || std::chrono::steady_clock::now() >= deadline)
            return false;
        ReadSome(50);
    }
    return true;
}

void ChildProcess::Signal(int signal)
{
    if (m_code == Running)
        kill(m_pid, signal);
}

void ChildProcess::CloseOutput()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

int ChildProcess::Wait(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_code == Running)
    {
        int status = 0;
        rusage usage{};
        if (wait4(m_pid, &status, WNOHANG, &usage) == m_pid)
        {
            // exit(3) gives 3 and SIGKILL gives -9; Running (-1000) lies outside both ranges.
            m_code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            m_peakKb = usage.ru_maxrss;
            // Not bound by timeoutMs: it ends when the last holder of the write end closes it, or
            // at once after CloseOutput.
            while (m_fd >= 0)
                ReadSome(100);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return Running;
        // Reading here keeps a full pipe from blocking the child before it can exit.
        ReadSome(20);
    }
    return m_code;
}

int ChildProcess::WaitForExit()
{
    int code = Running;
    while (code == Running)
        code = Wait(60000);
    return code;
}

int ChildProcess::Stop(int timeoutMs)
{
    Signal(SIGTERM);
    // A stopped child leaves SIGTERM pending, so it runs into the timeout and Kill ends it.
    return Wait(timeoutMs) == Running ? Kill() : m_code;
}

int ChildProcess::Kill()
{
    if (m_code == Running)
        kill(-m_pid, SIGKILL);
    // Its output may be held open by what it started, so it is not waited for.
    CloseOutput();
    return WaitForExit();
}

bool ChildProcess::WaitUntilCaught(int signal, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do
    {
        std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
        std::string line;
        // SigCgt is a hex mask with signal 1 in bit 0. For SIGTERM (15), a mask of 4000 shifted
        // right by 14 gives 1.
        while (std::getline(status, line))
            if (line.rfind("SigCgt:", 0) == 0 &&
                (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1) != 0)
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

bool ChildProcess::StopWhileOpen(const std::string& path, int timeoutMs)
{
    const auto holds = [this, &path]
    {
        std::error_code ec;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(m_pid) + "/fd", ec))
        {
            std::error_code link;
            // The link holds an absolute path with symlinks resolved, so path must be given in
            // that form to match.
            if (std::filesystem::read_symlink(fd.path(), link) == path)
                return true;
        }
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (holds())
        {
            ::kill(m_pid, SIGSTOP);
            // Stopped only once the kernel says so; then the file must still be open.
            for (int i = 0; i < 200; ++i)
            {
                std::ifstream stat("/proc/" + std::to_string(m_pid) + "/stat");
                std::string pid, name, state;
                stat >> pid >> name >> state;
                if (state == "T")
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // The child may have closed the file between the first look and the stop. It is then
            // let go and the search starts again.
            if (holds())
                return true;
            ::kill(m_pid, SIGCONT);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

CommandResult RunCommand(const std::string& command)
{
    ChildProcess child({"/bin/sh", "-c", command}, ChildProcess::Output::Pipe,
                       ChildProcess::ErrorOutput::Inherited);
    const int code = child.WaitForExit();
    return {code >= 0 ? code : -1, child.Text()};
}

} // namespace quarzel::test
