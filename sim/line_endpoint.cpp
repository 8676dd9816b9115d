/*
 * Opens the simulator's end of the line, either a new pseudo-terminal or an existing tty, and
 * moves raw bytes over it with non-blocking calls. The constructor leaves a configured descriptor
 * or throws; ReadAvailable and Write then use it until Close. A line speed is set only on a real
 * tty.
 */
#include "sim/line_endpoint.h"

#include "platform/posix_line_speed.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>

namespace quarzel::sim
{
namespace
{
[[noreturn]] void ThrowErrno(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}
} // namespace

LineEndpoint::LineEndpoint(const std::string& ttyPath, int baudRate)
{
    if (ttyPath.empty())
    {
        m_fd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0 || grantpt(m_fd) != 0 || unlockpt(m_fd) != 0)
            ThrowErrno("pseudo-terminal");
        const char* name = ptsname(m_fd);
        if (!name)
            ThrowErrno("ptsname");
        m_hostPath = name;
        m_isPty = true;
    }
    else
    {
        m_fd = ::open(ttyPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0)
            ThrowErrno(ttyPath);
        // The lock is taken without waiting, so a second simulator on the same tty fails at once.
        if (flock(m_fd, LOCK_EX | LOCK_NB) != 0)
            ThrowErrno(ttyPath + " is in use");
        m_hostPath = ttyPath;
    }
    // Raw from the start: the host may read before it configures its side.
    termios tio{};
    if (tcgetattr(m_fd, &tio) != 0)
        ThrowErrno("tcgetattr");
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    // The bytes 0x11 and 0x13 must pass as data, not start and stop the flow.
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (tcsetattr(m_fd, TCSANOW, &tio) != 0)
        ThrowErrno("tcsetattr");
    if (!m_isPty && baudRate > 0)
    {
        if (int error = SetPosixLineSpeed(m_fd, baudRate))
            throw std::system_error(error, std::generic_category(), "baud rate");
    }
}

LineEndpoint::~LineEndpoint()
{
    Close();
}

// Returns false once the other side is gone; what was read before that stays in into.
bool LineEndpoint::ReadAvailable(std::string& into)
{
    char buffer[4096];
    for (;;)
    {
        ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got > 0)
        {
            into.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN)
            return true;
        // A pseudo-terminal master reads EIO while no slave is open.
        return false;
    }
}

// When the kernel's buffer is full or the line has failed, the rest is dropped rather than waited
// for.
void LineEndpoint::Write(const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size())
    {
        ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return;
    }
}

void LineEndpoint::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Makes a second call harmless: Run may close the line before the destructor does, and the
    // number may by then belong to another file.
    m_fd = -1;
}

} // namespace quarzel::sim
