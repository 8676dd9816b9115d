#include "platform/posix_low_latency.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/serial.h>
#endif

namespace quarzel
{
namespace
{
namespace fs = std::filesystem;

// The number in a sysfs attribute; -1 when it cannot be read.
int ReadNumber(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[32] = {};
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0)
        return -1;
    try
    {
        return std::stoi(std::string(text, static_cast<std::size_t>(got)));
    }
    catch (const std::exception&)
    {
        return -1;
    }
}

bool WriteNumber(const std::string& path, int value)
{
    // Written first and cut to length after, so that a second writer (a signal's restore) that ends
    // the program never leaves the file empty; sysfs ignores the cut.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const std::string text = std::to_string(value) + "\n";
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (written)
    {
        [[maybe_unused]] const int cut = ::ftruncate(fd, static_cast<off_t>(text.size()));
    }
    return ::close(fd) == 0 && written;
}

} // namespace

std::string PosixLowLatency::LatencyTimerPath(const std::string& device, const std::string& sysfsRoot)
{
    std::error_code ec;
    const fs::path real = fs::canonical(device, ec);
    if (ec)
        return {};
    const fs::path relative = real.lexically_relative("/dev");
    if (relative.empty() || *relative.begin() == "..")
        return {};
    std::string name = relative.generic_string();
    std::replace(name.begin(), name.end(), '/', '!');
    return (fs::path(sysfsRoot) / "class" / "tty" / name / "device" / "latency_timer").string();
}

void PosixLowLatency::Apply(int fd, const std::string& device, const std::string& sysfsRoot)
{
    m_flagSet = false;
    m_timerPath.clear();
#if defined(TIOCGSERIAL) && defined(TIOCSSERIAL) && defined(ASYNC_LOW_LATENCY)
    // Drivers without the call (pseudo-terminals) refuse it; they do not hold bytes back anyway.
    serial_struct serial{};
    if (ioctl(fd, TIOCGSERIAL, &serial) == 0 && !(serial.flags & ASYNC_LOW_LATENCY))
    {
        serial.flags |= ASYNC_LOW_LATENCY;
        m_flagSet = ioctl(fd, TIOCSSERIAL, &serial) == 0;
    }
#else
    (void)fd;
#endif
    // Some drivers lower the timer with the flag; the file tells what holds now.
    const std::string path = LatencyTimerPath(device, sysfsRoot);
    if (path.empty())
        return;
    const int found = ReadNumber(path);
    if (found <= LowTimerMs)
        return;
    if (WriteNumber(path, LowTimerMs))
    {
        m_timerPath = path;
        m_timerFound = found;
    }
}

void PosixLowLatency::Restore(int fd)
{
    if (!m_timerPath.empty())
        WriteNumber(m_timerPath, m_timerFound);
    m_timerPath.clear();
#if defined(TIOCGSERIAL) && defined(TIOCSSERIAL) && defined(ASYNC_LOW_LATENCY)
    serial_struct serial{};
    if (m_flagSet && fd >= 0 && ioctl(fd, TIOCGSERIAL, &serial) == 0)
    {
        serial.flags &= ~ASYNC_LOW_LATENCY;
        ioctl(fd, TIOCSSERIAL, &serial);
    }
#else
    (void)fd;
#endif
    m_flagSet = false;
}

} // namespace quarzel
