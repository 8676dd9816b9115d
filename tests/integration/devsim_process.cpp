/*
 * Runs the device simulator as a child process for the tests. The constructor starts it with its
 * standard output on a pipe and returns once the first line has named the port, or throws. Wait
 * collects the exit status and Stop ends the process, both through m_pid, which is positive only
 * while there is a child to collect.
 */
#include "devsim_process.h"

#include <chrono>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace quarzel::test
{

std::string DevsimProcess::Executable()
{
    return QUARZEL_DEVSIM_PATH;
}

DevsimProcess::DevsimProcess(const std::vector<std::string>& args)
{
    int out[2];
    if (pipe(out) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);

    std::vector<std::string> all{Executable()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of all, which must stay unchanged until posix_spawn has
    // returned.
    for (std::string& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int error = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With this copy of the write end open, read would never report the end of the output if the
    // simulator died early.
    close(out[1]);
    if (error != 0)
    {
        close(out[0]);
        throw std::runtime_error("cannot start " + all[0]);
    }

    // The first line names the port.
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline)
    {
        pollfd fds{out[0], POLLIN, 0};
        if (poll(&fds, 1, 100) <= 0)
            continue;
        char buffer[256];
        ssize_t got = read(out[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        line.append(buffer, static_cast<std::size_t>(got));
    }
    close(out[0]);
    if (line.rfind("PORT ", 0) != 0 || line.find('\n') == std::string::npos)
    {
        // The destructor does not run when a constructor throws, so the child is ended here.
        Stop();
        throw std::runtime_error("quarzel-devsim printed no port: " + line);
    }
    // For "PORT /dev/pts/3\n" the newline is at 15, so ten characters from 5 on are taken.
    m_port = line.substr(5, line.find('\n') - 5);
}

DevsimProcess::~DevsimProcess()
{
    Stop();
}

int DevsimProcess::Wait(int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_pid > 0)
    {
        int status = 0;
        pid_t done = waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid)
        {
            m_pid = -1;
            // A death by signal is reported as in a shell: SIGKILL, number 9, gives 137.
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return m_status;
}

int DevsimProcess::Stop()
{
    if (m_pid > 0)
    {
        // Sent only while the child is uncollected; after that its number may belong to another
        // process.
        kill(m_pid, SIGTERM);
        if (Wait(5000) < 0)
        {
            kill(m_pid, SIGKILL);
            Wait(5000);
        }
    }
    return m_status;
}

} // namespace quarzel::test
