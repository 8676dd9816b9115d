/*
 * Gives a test the host's end of the chip's line as a file descriptor, held for the object's
 * lifetime. The constructor does not report a failed open, so Open is to be checked before Write
 * and Read.
 */
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace quarzel::test
{

// The chip's pseudo-terminal opened raw, for tests that speak to it byte by byte.
class RawLine
{
  public:
    explicit RawLine(const std::string& port) : m_fd(::open(port.c_str(), O_RDWR | O_NOCTTY))
    {
        termios tio{};
        tcgetattr(m_fd, &tio);
        // Without raw mode the terminal could echo bytes, translate line ends and hold input back
        // until a newline.
        cfmakeraw(&tio);
        tcsetattr(m_fd, TCSANOW, &tio);
    }
    ~RawLine() { ::close(m_fd); }
    // A copy would close the same descriptor twice.
    RawLine(const RawLine&) = delete;
    RawLine& operator=(const RawLine&) = delete;

    bool Open() const { return m_fd >= 0; }

    void Write(const std::string& bytes)
    {
        EXPECT_EQ(::write(m_fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // What arrives until `expected` bytes came or timeoutMs passed.
    std::string Read(std::size_t expected, int timeoutMs)
    {
        std::string got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (got.size() < expected && std::chrono::steady_clock::now() < end)
        {
            pollfd fds{m_fd, POLLIN, 0};
            if (poll(&fds, 1, 10) <= 0)
                continue;
            char buffer[64];
            // Takes whatever is there, so the result can be longer than expected.
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }

  private:
    int m_fd;
};

} // namespace quarzel::test
