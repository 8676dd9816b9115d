/*
 * Runs quarzel-chipsim as a child process, with its standard output on a pipe and its standard
 * error in a file. The constructor returns once the first line has named the port. WaitFor gathers
 * output in m_output through ReadSome, Wait reaps the child and keeps its status, and Stop ends
 * it, with SIGKILL if SIGTERM does not help.
 */
#include "tests/chipsim/chipsim_process.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace quarzel::test
{

ChipsimProcess::ChipsimProcess(const std::vector<std::string>& args, const std::string& stderrFile)
{
    int out[2];
    // Close-on-exec keeps the pipe out of other children; the copy made by dup2 does not inherit
    // the flag.
    if (pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> all{QUARZEL_CHIPSIM_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int error = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held this write end, reading would never report the end of the output.
    close(out[1]);
    m_fd = out[0];
    if (error != 0)
    {
        m_pid = -1;
        throw std::runtime_error("cannot start " + all[0]);
    }
    if (!WaitFor("\n", 10000) || m_output.rfind("PORT ", 0) != 0)
    {
        Stop();
        throw std::runtime_error("quarzel-chipsim printed no port: " + m_output);
    }
    // "PORT /dev/pts/4" has its newline at 15, so 10 characters from position 5 are the port.
    m_port = m_output.substr(5, m_output.find('\n') - 5);
}

ChipsimProcess::~ChipsimProcess()
{
    Stop();
    if (m_fd >= 0)
        close(m_fd);
}

void ChipsimProcess::ReadSome(int timeoutMs)
{
    pollfd fds{m_fd, POLLIN, 0};
    if (poll(&fds, 1, timeoutMs) <= 0)
        return;
    char buffer[256];
    const ssize_t got = read(m_fd, buffer, sizeof buffer);
    if (got > 0)
    {
        m_output.append(buffer, static_cast<std::size_t>(got));
    }
    else
    {
        close(m_fd);
        m_fd = -1;
    }
}

// Searches all output since the start, so text that came earlier matches at once.
bool ChipsimProcess::WaitFor(const std::string& text, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_output.find(text) == std::string::npos)
    {
        if (m_fd < 0 || std::chrono::steady_clock::now() >= deadline)
            return false;
        ReadSome(50);
    }
    return true;
}

int ChipsimProcess::Wait(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_pid > 0)
    {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid)
        {
            m_pid = -1;
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return m_status;
}

int ChipsimProcess::Stop()
{
    // m_pid is -1 once the child is reaped, and kill(-1) would signal every process it may reach.
    // A second Stop just returns the status.
    if (m_pid <= 0)
        return m_status;
    kill(m_pid, SIGTERM);
    if (Wait(10000) < 0)
    {
        kill(m_pid, SIGKILL);
        Wait(10000);
    }
    return m_status;
}

} // namespace quarzel::test
