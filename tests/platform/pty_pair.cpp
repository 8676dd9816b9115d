/*
 * Opens the master side of a pseudo-terminal, puts it into raw mode and moves bytes through it for
 * the tests. The constructor either leaves an open descriptor and the slave's path or throws.
 * Writing and reading then work on that descriptor until it is closed.
 */
#include "pty_pair.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace quarzel::test
{

PtyPair::PtyPair()
{
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
        throw std::runtime_error("no pseudo-terminal");
    termios tio{};
    tcgetattr(m_master, &tio);
    // Raw mode turns off echo, line editing and newline translation, which would otherwise alter
    // binary data.
    cfmakeraw(&tio);
    tcsetattr(m_master, TCSANOW, &tio);
    m_slavePath = ptsname(m_master);
}

PtyPair::~PtyPair()
{
    CloseMaster();
}

void PtyPair::Write(const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size())
    {
        // The system may accept only part of the data, so each round continues at the first byte
        // not yet taken.
        ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            throw std::runtime_error("master write failed");
        done += static_cast<std::size_t>(n);
    }
}

std::string PtyPair::Read(std::size_t count, int timeoutMs)
{
    std::string result;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (result.size() < count)
    {
        // Recomputed each round, so timeoutMs limits the whole call and not the gap between two
        // chunks.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd fds{m_master, POLLIN, 0};
        if (poll(&fds, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buffer[4096];
        ssize_t n = ::read(m_master, buffer, std::min(sizeof buffer, count - result.size()));
        if (n <= 0)
            break;
        result.append(buffer, static_cast<std::size_t>(n));
    }
    return result;
}

void PtyPair::CloseMaster()
{
    if (m_master >= 0)
        ::close(m_master);
    // Makes a second call harmless, such as the destructor's after a test has closed the master
    // itself.
    m_master = -1;
}

} // namespace quarzel::test
