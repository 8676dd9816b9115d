#include "platform/posix_serial_port.h"

#include "platform/create_serial_port.h"
#include "platform/posix_line_speed.h"
#include "platform/serial_error.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <system_error>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace quarzel
{
namespace
{

// Major numbers of Unix98 pseudo-terminal slaves.
constexpr unsigned PtySlaveMajorFirst = 136;
constexpr unsigned PtySlaveMajorLast = 143;

constexpr std::size_t ReadChunk = 4096;

bool IsHangUpErrno(int error)
{
    return error == EIO || error == ENXIO || error == ENODEV || error == EPIPE;
}

std::string SystemText(const char* call, int error)
{
    return std::string(call) + ": " + std::generic_category().message(error);
}

int RemainingMs(std::chrono::steady_clock::time_point deadline)
{
    auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero())
        return 0;
    // Round up so poll never wakes before the deadline.
    return static_cast<int>((std::chrono::duration_cast<std::chrono::microseconds>(left).count() + 999) /
                            1000);
}

} // namespace

PosixSerialPort::~PosixSerialPort()
{
    CloseHandle();
}

void PosixSerialPort::Fail(int code, const std::string& context)
{
    // A time-out or a setting the driver refuses leaves the device usable; anything else is a
    // failure of the device, after which the port must be opened afresh.
    if (code != serial_error::Timeout && code != serial_error::BadBaudRate && code != EINVAL)
        CloseHandle();
    std::string systemText;
    if (code == serial_error::HangUp)
        systemText.swap(m_hangUpText);
    m_errors.Fail(code, context.empty() ? GetErrorDesc(code) : GetErrorDesc(code) + " (" + context + ")",
                  systemText);
}

void PosixSerialPort::FailErrno(const char* call, int error)
{
    if (!IsHangUpErrno(error))
        return Fail(error);
    m_hangUpText = SystemText(call, error);
    Fail(serial_error::HangUp);
}

bool PosixSerialPort::CheckOpen()
{
    if (m_fd >= 0)
        return true;
    Fail(serial_error::NotOpen);
    return false;
}

void PosixSerialPort::CloseHandle()
{
    if (m_fd < 0)
        return;
    // Both outlive our descriptor on a tty that others keep open. A device that is gone refuses
    // the settings; there is nothing left to restore then.
    m_lowLatency.Restore(m_fd);
    tcsetattr(m_fd, TCSANOW, &m_settingsAtOpen);
    ioctl(m_fd, TIOCNXCL);
    ::close(m_fd);
    m_fd = -1;
    m_device.clear();
    m_isPty = false;
    m_readAhead.clear();
    m_readPos = 0;
}

void PosixSerialPort::OpenPort(const std::string& name)
{
    CloseHandle();
    // The caller has mapped a COM<n> to its device (PortName::DevicePath).
    const std::string& device = name;
    const std::string& context = name;
    int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        int error = errno;
        if (error == ENOENT || error == ENXIO || error == ENODEV)
            error = serial_error::NoSuchPort;
        else if (error == EBUSY)
            error = serial_error::Busy;
        Fail(error, context);
        return;
    }
    bool exclusive = false;
    auto giveUp = [&](int error)
    {
        // Only our own mark: the flag of a process that holds the port must stay.
        if (exclusive)
            ioctl(fd, TIOCNXCL);
        ::close(fd);
        Fail(error, context);
    };
    if (!isatty(fd))
        return giveUp(ENOTTY);
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return giveUp(errno == EWOULDBLOCK ? serial_error::Busy : errno);
    if (ioctl(fd, TIOCEXCL) != 0)
        return giveUp(errno);
    exclusive = true;

    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        return giveUp(errno);
    const termios found = tio;
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~CRTSCTS;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &tio) != 0)
    {
        tcsetattr(fd, TCSANOW, &found);
        return giveUp(errno);
    }
    tcflush(fd, TCIOFLUSH);
    m_settingsAtOpen = found;

    struct stat info
    {
    };
    m_isPty = fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && major(info.st_rdev) >= PtySlaveMajorFirst &&
              major(info.st_rdev) <= PtySlaveMajorLast;
    m_fd = fd;
    m_device = device;
    m_lowLatency.Apply(fd, device, m_sysfsRoot);
    int speed = GetPosixLineSpeed(fd);
    m_charTimeUs = speed > 0 ? 10e6 / speed : 0;
    m_lineBusyUntil = SteadyClock::now();
    Succeed();
}

void PosixSerialPort::ConfigurePort(int baudRate, int dataBits, char parity, int stopBits, bool softFlow,
                                    bool hardFlow)
{
    if (!CheckOpen())
        return;
    termios tio{};
    if (tcgetattr(m_fd, &tio) != 0)
        return Fail(errno);
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    switch (dataBits)
    {
    case 5:
        tio.c_cflag |= CS5;
        break;
    case 6:
        tio.c_cflag |= CS6;
        break;
    case 7:
        tio.c_cflag |= CS7;
        break;
    case 8:
        tio.c_cflag |= CS8;
        break;
    default:
        return Fail(EINVAL, "data bits");
    }
    switch (parity)
    {
    case 'N':
    case 'n':
        break;
    case 'E':
    case 'e':
        tio.c_cflag |= PARENB;
        break;
    case 'O':
    case 'o':
        tio.c_cflag |= PARENB | PARODD;
        break;
    default:
        return Fail(EINVAL, "parity");
    }
    if (stopBits == 2)
        tio.c_cflag |= CSTOPB;
    else if (stopBits != 0 && stopBits != 1)
        return Fail(EINVAL, "stop bits");
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (softFlow)
        tio.c_iflag |= IXON | IXOFF;
    if (hardFlow)
        tio.c_cflag |= CRTSCTS;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (tcsetattr(m_fd, TCSANOW, &tio) != 0)
        return Fail(errno);
    int error = SetPosixLineSpeed(m_fd, baudRate);
    if (error == EINVAL)
        return Fail(serial_error::BadBaudRate, std::to_string(baudRate));
    if (error != 0)
        return Fail(error);
    int bits = 1 + dataBits + (parity == 'N' || parity == 'n' ? 0 : 1) + (stopBits == 2 ? 2 : 1);
    m_charTimeUs = bits * 1e6 / baudRate;
    Succeed();
}

void PosixSerialPort::SetDTR(bool asserted)
{
    if (!CheckOpen())
        return;
    int bits = TIOCM_DTR;
    if (ioctl(m_fd, asserted ? TIOCMBIS : TIOCMBIC, &bits) != 0 && errno != ENOTTY && errno != EINVAL)
        return Fail(errno);
    // Pseudo-terminals have no modem lines; for them the call changes nothing and is not an error.
    Succeed();
}

int PosixSerialPort::WriteAll(const char* data, std::size_t size)
{
    auto deadline = SteadyClock::now() + std::chrono::milliseconds(WriteDeadlockMs);
    while (size > 0)
    {
        ssize_t written = ::write(m_fd, data, size);
        if (written > 0)
        {
            data += written;
            size -= static_cast<std::size_t>(written);
            deadline = SteadyClock::now() + std::chrono::milliseconds(WriteDeadlockMs);
            continue;
        }
        int error = written < 0 ? errno : EAGAIN;
        if (error == EINTR)
            continue;
        if (IsHangUpErrno(error))
        {
            m_hangUpText = SystemText("write", error);
            return serial_error::HangUp;
        }
        if (error != EAGAIN)
            return error;
        int wait = RemainingMs(deadline);
        if (wait == 0)
            return serial_error::Timeout;
        pollfd fds{m_fd, POLLOUT, 0};
        int ready = poll(&fds, 1, wait);
        if (ready < 0 && errno != EINTR)
            return errno;
        if (ready > 0 && (fds.revents & (POLLHUP | POLLERR)))
        {
            m_hangUpText = "write: hang-up";
            return serial_error::HangUp;
        }
        if (ready > 0 && (fds.revents & POLLNVAL))
            return EBADF;
    }
    return 0;
}

void PosixSerialPort::NoteWritten(std::size_t count)
{
    auto now = SteadyClock::now();
    auto lineTime = std::chrono::microseconds(static_cast<std::int64_t>(count * m_charTimeUs));
    m_lineBusyUntil =
        std::max(m_lineBusyUntil, now) + std::chrono::duration_cast<SteadyClock::duration>(lineTime);
}

void PosixSerialPort::WriteByte(std::uint8_t value)
{
    if (!CheckOpen())
        return;
    char byte = static_cast<char>(value);
    if (int error = WriteAll(&byte, 1))
        return Fail(error);
    NoteWritten(1);
    Succeed();
}

void PosixSerialPort::WriteBytes(const std::string& data)
{
    if (!CheckOpen())
        return;
    if (int error = WriteAll(data.data(), data.size()))
        return Fail(error);
    NoteWritten(data.size());
    Succeed();
}

int PosixSerialPort::Fill(SteadyClock::time_point deadline)
{
    std::uint8_t chunk[ReadChunk];
    for (;;)
    {
        pollfd fds{m_fd, POLLIN, 0};
        int ready = poll(&fds, 1, RemainingMs(deadline));
        if (ready < 0)
        {
            if (errno == EINTR)
                continue;
            Fail(errno);
            return -1;
        }
        if (ready == 0)
        {
            if (SteadyClock::now() >= deadline)
                return 0;
            continue;
        }
        if (fds.revents & POLLNVAL)
        {
            Fail(EBADF);
            return -1;
        }
        ssize_t got = ::read(m_fd, chunk, ReadChunk);
        if (got > 0)
        {
            if (m_readPos == m_readAhead.size())
            {
                m_readAhead.clear();
                m_readPos = 0;
            }
            m_readAhead.insert(m_readAhead.end(), chunk, chunk + got);
            return 1;
        }
        int error = got == 0 ? EIO : errno;
        if (error == EINTR)
            continue;
        if (error == EAGAIN)
        {
            // Readable but nothing to read: only a hang-up does that repeatedly.
            if (fds.revents & (POLLHUP | POLLERR))
            {
                m_hangUpText = "read: hang-up";
                Fail(serial_error::HangUp);
                return -1;
            }
            continue;
        }
        // End-of-file on a tty means the other side is gone.
        if (got == 0)
            m_hangUpText = "read: end of file";
        else if (IsHangUpErrno(error))
            m_hangUpText = SystemText("read", error);
        Fail(IsHangUpErrno(error) ? serial_error::HangUp : error);
        return -1;
    }
}

std::uint8_t PosixSerialPort::ReadByte(int timeoutMs)
{
    if (!CheckOpen())
        return 0;
    if (Buffered() == 0)
    {
        int result = Fill(SteadyClock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0)));
        if (result < 0)
            return 0;
        if (result == 0)
        {
            Fail(serial_error::Timeout);
            return 0;
        }
    }
    Succeed();
    return m_readAhead[m_readPos++];
}

std::string PosixSerialPort::ReadBytes(int count, int timeoutMs)
{
    std::string result;
    if (!CheckOpen())
        return result;
    auto deadline = SteadyClock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    while (static_cast<int>(result.size()) < count)
    {
        if (Buffered() == 0)
        {
            int filled = Fill(deadline);
            if (filled < 0)
                return result;
            if (filled == 0)
            {
                Fail(serial_error::Timeout);
                return result;
            }
        }
        std::size_t take = std::min(Buffered(), static_cast<std::size_t>(count) - result.size());
        result.append(reinterpret_cast<const char*>(m_readAhead.data() + m_readPos), take);
        m_readPos += take;
    }
    Succeed();
    return result;
}

bool PosixSerialPort::WaitReadable(int timeoutMs)
{
    if (!CheckOpen())
        return false;
    if (Buffered() > 0)
    {
        Succeed();
        return true;
    }
    int result = Fill(SteadyClock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0)));
    if (result < 0)
        return false;
    Succeed();
    return result > 0;
}

void PosixSerialPort::PurgeBuffers()
{
    if (!CheckOpen())
        return;
    m_readAhead.clear();
    m_readPos = 0;
    if (tcflush(m_fd, TCIOFLUSH) != 0)
        return FailErrno("tcflush", errno);
    Succeed();
}

void PosixSerialPort::DrainOutput()
{
    if (!CheckOpen())
        return;
    // tcdrain cannot be given a limit, so first wait for the driver's queue ourselves: a line that
    // moves drains at its rate; one that stops moving (a stuck adapter) is reported, not waited on.
    auto bound = [&](int queued)
    {
        return SteadyClock::now() +
               std::chrono::microseconds(static_cast<std::int64_t>(2 * queued * m_charTimeUs)) +
               std::chrono::seconds(1);
    };
    int lastQueued = -1;
    auto deadline = SteadyClock::now();
    for (;;)
    {
        int queued = 0;
        if (ioctl(m_fd, TIOCOUTQ, &queued) != 0 || queued <= 0)
            break;
        if (lastQueued < 0 || queued < lastQueued)
            deadline = bound(queued);
        lastQueued = queued;
        if (SteadyClock::now() > deadline)
            return Fail(serial_error::Timeout, "output");
        auto pause = std::chrono::microseconds(static_cast<std::int64_t>(queued * m_charTimeUs));
        std::this_thread::sleep_for(std::clamp<std::chrono::microseconds>(pause, std::chrono::milliseconds(1),
                                                                          std::chrono::milliseconds(10)));
    }
    while (tcdrain(m_fd) != 0)
    {
        if (errno == EINTR)
            continue;
        return FailErrno("tcdrain", errno);
    }
    if (m_isPty && m_ptyLineTiming)
        std::this_thread::sleep_until(m_lineBusyUntil);
    Succeed();
}

std::string PosixSerialPort::GetErrorDesc(int code) const
{
    if (const char* own = serial_error::OwnText(code))
        return own;
    return std::generic_category().message(code);
}

void PosixSerialPort::ClosePort()
{
    CloseHandle();
    Succeed();
}

std::string PosixSerialPort::LibraryVersion() const
{
    return "Quarzel serial 1.0";
}

std::unique_ptr<SerialPort> CreateSerialPort()
{
    return std::make_unique<PosixSerialPort>();
}

} // namespace quarzel
