// The bootloader's side of the connection, spoken byte by byte: a host whose next password frame
// crosses the acknowledgement on the line.
#include "tests/chipsim/chipsim_process.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace quarzel
{
namespace
{

class RawLine
{
  public:
    explicit RawLine(const std::string& port) : m_fd(::open(port.c_str(), O_RDWR | O_NOCTTY))
    {
        termios tio{};
        tcgetattr(m_fd, &tio);
        cfmakeraw(&tio);
        tcsetattr(m_fd, TCSANOW, &tio);
    }
    ~RawLine() { ::close(m_fd); }
    bool Open() const { return m_fd >= 0; }

    void Write(const std::string& bytes)
    {
        EXPECT_EQ(::write(m_fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }

    // Everything that arrives within ms.
    std::string Read(int ms)
    {
        std::string got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end)
        {
            pollfd fds{m_fd, POLLIN, 0};
            if (poll(&fds, 1, 10) <= 0)
                continue;
            char buffer[64];
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }

  private:
    int m_fd;
};

const std::string Frame("\x0DKivo\xFF", 6);

TEST(ChipConnect, NextPasswordFrameCrossingTheAcknowledgementNeverOverrunsTheReceiver)
{
    test::TempDir folder;
    test::ChipsimProcess chip({"--mcu", "atmega328p"}, folder.File("chip.txt"));
    RawLine line(chip.Port());
    ASSERT_TRUE(line.Open());
    std::string heard;
    for (int attempt = 0; attempt < 20 && heard.find('\xA6') == std::string::npos; ++attempt)
    {
        line.Write(Frame);
        heard = line.Read(100);
    }
    ASSERT_EQ(heard, "\xA6") << "the bootloader never acknowledged the password";

    // The frame after it follows without a pause, as from a host whose listening time ran out just
    // before the acknowledgement came: its bytes reach the chip while it listens for its own echo.
    line.Write(Frame + Frame);
    EXPECT_EQ(line.Read(300), "\xA6");
    line.Write("\xA5");
    EXPECT_EQ(line.Read(300), "\xAA") << "no synchronisation after the crossed frame";
    EXPECT_EQ(chip.Stop(), 0) << test::ReadFile(folder.File("chip.txt"));
}

} // namespace
} // namespace quarzel
