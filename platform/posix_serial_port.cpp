/*
 * Drives a tty as a raw, exclusive serial line. OpenPort claims the device, saves its settings and
 * registers them for an emergency; CloseHandle undoes this in a fixed order. Reads pass through
 * Fill, which moves driver bytes into m_readAhead, where ReadByte and ReadBytes take them. Writes
 * go out in slices through WriteAll, and NoteWritten adds their line time to m_lineBusyUntil,
 * which DrainOutput may wait for on a pseudo-terminal. Errors leave through Fail, which closes the
 * port for most codes and then throws.
 */
#include "platform/posix_serial_port.h"

#include "i18n/catalogue.h"
#include "platform/create_serial_port.h"
#include "platform/posix_emergency_restore.h"
#include "platform/posix_line_speed.h"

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
#include <utility>

namespace quarzel
{
namespace
{

// Major numbers of Unix98 pseudo-terminal slaves.
constexpr unsigned PtySlaveMajorFirst = 136;
constexpr unsigned PtySlaveMajorLast = 143;

constexpr std::size_t ReadChunk = 4096;

// Errors that FailErrno reports as a hang-up instead of a plain system error.
bool IsHangUpErrno(int error)
{
    return error == EIO || error == ENXIO || error == ENODEV || error == EPIPE;
}

std::string SystemText(const char* call, int error)
{
    return std::string(call) + ": " + std::generic_category().message(error);
}

// Milliseconds left for poll, 0 once the deadline has passed: 1200 us left gives (1200 + 999) /
// 1000 = 2.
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

// Does not return: callers rely on the throw and have no code of their own to leave after it.
void PosixSerialPort::Fail(std::error_code code, const std::string& context, std::string systemText)
{
    // Output that stopped moving or a setting the driver refuses leaves the device usable; anything
    // else is a failure of the device, after which the port must be opened afresh.
    if (code != SerialErrc::Timeout && code != SerialErrc::BadBaudRate &&
        code != std::errc::invalid_argument && code != SerialErrc::NotOpen)
        CloseHandle();
    const std::string text = code.message();
    // A system error explains itself, so its message doubles as the system text when the caller
    // gave none.
    if (systemText.empty() && code.category() == std::system_category())
        systemText = text;
    throw SerialError(code, text, context, std::move(systemText));
}

void PosixSerialPort::Fail(SerialErrc code, const std::string& context, std::string systemText)
{
    Fail(make_error_code(code), context, std::move(systemText));
}

// The error comes in as a value because the calls made while closing the port may overwrite errno.
void PosixSerialPort::FailErrno(const char* call, int error, const std::string& context)
{
    if (IsHangUpErrno(error))
        Fail(SerialErrc::HangUp, context, SystemText(call, error));
    Fail(std::error_code(error, std::system_category()), context);
}

void PosixSerialPort::CheckOpen()
{
    if (m_fd < 0)
        Fail(SerialErrc::NotOpen);
}

// Does nothing on a closed port, so the destructor, OpenPort and Fail can call it freely.
// Everything that needs the descriptor comes before close.
void PosixSerialPort::CloseHandle()
{
    if (m_fd < 0)
        return;
    // First of all, so that a signal arriving later does not make the handler work on a descriptor
    // that is closed or already reused.
    PosixEmergencyRestore::Remove(m_emergencySlot);
    m_emergencySlot = -1;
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
    // The caller has mapped a COM<n> to its device (PortName::DevicePath); no device, no port.
    const std::string& device = name;
    const std::string& context = name;
    if (device.empty())
        Fail(SerialErrc::NoSuchPort, name);
    // O_NONBLOCK keeps open from waiting for a carrier and lets the read and write loops wait in
    // poll instead. O_NOCTTY keeps the tty from becoming the controlling terminal, and O_CLOEXEC
    // keeps child processes from holding the port open.
    int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        const int error = errno;
        if (error == ENOENT || error == ENXIO || error == ENODEV)
            Fail(SerialErrc::NoSuchPort, context);
        if (error == EBUSY)
            Fail(SerialErrc::Busy, context);
        Fail(std::error_code(error, std::system_category()), context);
    }
    bool exclusive = false;
    // Cleans up the local descriptor, which the CloseHandle inside Fail cannot see: m_fd stays -1
    // until the port is fully set up. It ends in a throw, so the returns in front of its calls
    // only mark the exits.
    auto giveUp = [&](std::error_code error)
    {
        // Only our own mark: the flag of a process that holds the port must stay.
        if (exclusive)
            ioctl(fd, TIOCNXCL);
        ::close(fd);
        Fail(error, context);
    };
    auto errnoCode = [](int error) { return std::error_code(error, std::system_category()); };
    if (!isatty(fd))
        return giveUp(errnoCode(ENOTTY));
    // The lock also finds a holder where the exclusive mark does not stop open, as for a
    // privileged process. It comes before TIOCEXCL, so a port held by another is not marked by us.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return giveUp(errno == EWOULDBLOCK ? make_error_code(SerialErrc::Busy) : errnoCode(errno));
    if (ioctl(fd, TIOCEXCL) != 0)
        return giveUp(errnoCode(errno));
    exclusive = true;

    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        return giveUp(errnoCode(errno));
    // Copied before the first change; this is what CloseHandle and the emergency restore put back.
    const termios found = tio;
    cfmakeraw(&tio);
    // CLOCAL ignores the modem status lines, so a missing carrier does not matter; CREAD turns the
    // receiver on.
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~CRTSCTS;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &tio) != 0)
    {
        // Saved first, since the restoring call may set errno anew.
        const int error = errno;
        tcsetattr(fd, TCSANOW, &found);
        return giveUp(errnoCode(error));
    }
    // Drops what was queued before the port was ours, so the first read does not return old bytes.
    tcflush(fd, TCIOFLUSH);
    m_settingsAtOpen = found;

    struct stat info
    {
    };
    m_isPty = fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && major(info.st_rdev) >= PtySlaveMajorFirst &&
              major(info.st_rdev) <= PtySlaveMajorLast;
    m_fd = fd;
    m_device = device;
    // Registered before the latency change, so a signal in between already restores the settings.
    // The timer follows separately because its path and old value are known only after Apply. With
    // all slots taken the number is -1, which SetPortTimer ignores.
    m_emergencySlot = PosixEmergencyRestore::AddPort(fd, found);
    m_lowLatency.Apply(fd, device, m_sysfsRoot);
    PosixEmergencyRestore::SetPortTimer(m_emergencySlot, m_lowLatency.TimerPath(),
                                        m_lowLatency.TimerFoundMs());
    int speed = GetPosixLineSpeed(fd);
    // Ten bits a character, as for 8N1, until ConfigurePort knows the frame: 9600 baud gives about
    // 1042 us. 0 means the speed is unknown and switches the line-time reckoning off.
    m_charTimeUs = speed > 0 ? 10e6 / speed : 0;
    m_lineBusyUntil = SteadyClock::now();
}

// Builds the whole frame in a local copy, so a refused argument leaves the tty unchanged and, by
// the rule in Fail, the port open. The speed follows in a call of its own, since tcsetattr cannot
// express every rate.
void PosixSerialPort::ConfigurePort(int baudRate, int dataBits, char parity, int stopBits, bool softFlow,
                                    bool hardFlow)
{
    CheckOpen();
    // Values outside the contract are ours to refuse, before the driver sees any of them.
    const std::error_code invalid = std::make_error_code(std::errc::invalid_argument);
    if (baudRate <= 0)
        Fail(SerialErrc::BadBaudRate, std::to_string(baudRate));
    termios tio{};
    if (tcgetattr(m_fd, &tio) != 0)
        FailErrno("tcgetattr", errno);
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    // CSIZE is a field of several bits and cfmakeraw has just put CS8 there; without clearing it,
    // CS6 or CS7 would be ORed into 8 bits.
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
        Fail(invalid, i18n::Text(msg::rsserialdatabits));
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
        // PARODD only selects the kind of parity; PARENB is needed to have any.
        tio.c_cflag |= PARENB | PARODD;
        break;
    default:
        Fail(invalid, i18n::Text(msg::rsserialparity));
    }
    // 0 is accepted and means one stop bit, here and in the character time below.
    if (stopBits == 2)
        tio.c_cflag |= CSTOPB;
    else if (stopBits != 0 && stopBits != 1)
        Fail(invalid, i18n::Text(msg::rsserialstopbits));
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (softFlow)
        tio.c_iflag |= IXON | IXOFF;
    if (hardFlow)
        tio.c_cflag |= CRTSCTS;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (tcsetattr(m_fd, TCSANOW, &tio) != 0)
        FailErrno("tcsetattr", errno);
    int error = SetPosixLineSpeed(m_fd, baudRate);
    // Only the rate was refused; the frame set above is already in force and the port stays open.
    if (error == EINVAL)
        Fail(SerialErrc::BadBaudRate, std::to_string(baudRate));
    if (error != 0)
        FailErrno("ioctl", error);
    // Start bit, data, parity and stop bits: 8N1 is 1 + 8 + 0 + 1 = 10, 7E2 is 1 + 7 + 1 + 2 = 11.
    // At 9600 baud 8N1 takes about 1042 us a character.
    int bits = 1 + dataBits + (parity == 'N' || parity == 'n' ? 0 : 1) + (stopBits == 2 ? 2 : 1);
    m_charTimeUs = bits * 1e6 / baudRate;
}

void PosixSerialPort::SetDTR(bool asserted)
{
    CheckOpen();
    // TIOCMBIS and TIOCMBIC change only the bits named here, so RTS keeps its state.
    int bits = TIOCM_DTR;
    // Pseudo-terminals have no modem lines; for them the call changes nothing and is not an error.
    if (ioctl(m_fd, asserted ? TIOCMBIS : TIOCMBIC, &bits) != 0 && errno != ENOTTY && errno != EINVAL)
        FailErrno("ioctl", errno);
}

// Bytes that fit into StopSliceMs of line time; at 1000 us a character that is one byte per
// millisecond. The minimum of 1 keeps WriteAll moving when a single character takes longer than a
// slice.
std::size_t PosixSerialPort::SliceBytes() const
{
    if (m_charTimeUs <= 0)
        return ReadChunk;
    return std::max<std::size_t>(1, static_cast<std::size_t>(StopSliceMs * 1000 / m_charTimeUs));
}

void PosixSerialPort::WriteAll(const char* data, std::size_t size)
{
    // In slices of at most StopSliceMs line time, so a stop is seen while a long block goes out.
    const std::size_t slice = SliceBytes();
    std::size_t sliceLeft = slice;
    // Limits a standstill, not the whole transfer: each write that moves at least one byte sets it
    // anew, so a long block on a slow line does not time out.
    auto deadline = SteadyClock::now() + std::chrono::milliseconds(WriteDeadlockMs);
    while (size > 0)
    {
        if (sliceLeft == 0)
        {
            ThrowIfStopped();
            sliceLeft = slice;
        }
        ssize_t written = ::write(m_fd, data, std::min(size, sliceLeft));
        if (written > 0)
        {
            data += written;
            size -= static_cast<std::size_t>(written);
            sliceLeft -= static_cast<std::size_t>(written);
            deadline = SteadyClock::now() + std::chrono::milliseconds(WriteDeadlockMs);
            continue;
        }
        // A write that took nothing without an error is treated as a full queue and waits in poll
        // below.
        int error = written < 0 ? errno : EAGAIN;
        if (error == EINTR)
        {
            ThrowIfStopped();
            continue;
        }
        if (error != EAGAIN)
            FailErrno("write", error);
        int wait = RemainingMs(deadline);
        if (wait == 0)
            Fail(SerialErrc::Timeout, i18n::Text(msg::rsserialoutput));
        pollfd fds{m_fd, POLLOUT, 0};
        // Waits at most one slice, so a stop request is noticed even while the output is stuck.
        int ready = poll(&fds, 1, std::min(wait, StopSliceMs));
        if (ready < 0 && errno != EINTR)
            FailErrno("poll", errno);
        if (ready > 0 && (fds.revents & (POLLHUP | POLLERR)))
            Fail(SerialErrc::HangUp, {}, i18n::Text(msg::rsserialwritehangup));
        if (ready > 0 && (fds.revents & POLLNVAL))
            FailErrno("poll", EBADF);
        if (ready <= 0)
            ThrowIfStopped();
    }
}

// Extends the time at which the line falls idle. With 5 ms still to go, 10 characters of 1 ms end
// in 15 ms; on an idle line they end 10 ms from now.
void PosixSerialPort::NoteWritten(std::size_t count)
{
    auto now = SteadyClock::now();
    auto lineTime = std::chrono::microseconds(static_cast<std::int64_t>(count * m_charTimeUs));
    m_lineBusyUntil =
        std::max(m_lineBusyUntil, now) + std::chrono::duration_cast<SteadyClock::duration>(lineTime);
}

void PosixSerialPort::WriteByte(std::uint8_t value)
{
    CheckOpen();
    char byte = static_cast<char>(value);
    WriteAll(&byte, 1);
    NoteWritten(1);
}

void PosixSerialPort::WriteBytes(const std::string& data)
{
    CheckOpen();
    WriteAll(data.data(), data.size());
    NoteWritten(data.size());
}

// Returns true with at least one new byte in m_readAhead and false at the deadline; a failure or a
// stop throws. A deadline already past still polls once with 0 ms, so bytes that are waiting are
// found.
bool PosixSerialPort::Fill(SteadyClock::time_point deadline)
{
    std::uint8_t chunk[ReadChunk];
    for (;;)
    {
        pollfd fds{m_fd, POLLIN, 0};
        int ready = poll(&fds, 1, std::min(RemainingMs(deadline), StopSliceMs));
        if (ready < 0)
        {
            if (errno != EINTR)
                FailErrno("poll", errno);
            ThrowIfStopped();
            continue;
        }
        if (ready == 0)
        {
            // An empty poll may just be the end of a slice, so the clock decides whether time is
            // up.
            if (SteadyClock::now() >= deadline)
                return false;
            ThrowIfStopped();
            continue;
        }
        if (fds.revents & POLLNVAL)
            FailErrno("poll", EBADF);
        // Read before the hang-up flags are looked at, so bytes that arrived ahead of a hang-up
        // are still delivered.
        ssize_t got = ::read(m_fd, chunk, ReadChunk);
        if (got > 0)
        {
            // The buffer is emptied only when all of it has been taken; otherwise new bytes go
            // behind the unread ones.
            if (m_readPos == m_readAhead.size())
            {
                m_readAhead.clear();
                m_readPos = 0;
            }
            m_readAhead.insert(m_readAhead.end(), chunk, chunk + got);
            return true;
        }
        // End-of-file sets no errno; EIO stands in for it, so an old EINTR or EAGAIN cannot divert
        // it from the check below.
        int error = got == 0 ? EIO : errno;
        if (error == EINTR)
            continue;
        if (error == EAGAIN)
        {
            // Readable but nothing to read: only a hang-up does that repeatedly.
            if (fds.revents & (POLLHUP | POLLERR))
                Fail(SerialErrc::HangUp, {}, i18n::Text(msg::rsserialreadhangup));
            continue;
        }
        // End-of-file on a tty means the other side is gone.
        if (got == 0)
            Fail(SerialErrc::HangUp, {}, i18n::Text(msg::rsserialreadeof));
        FailErrno("read", error);
    }
}

// Empty on timeout. A timeout of 0 or less takes only what is already there.
std::optional<std::uint8_t> PosixSerialPort::ReadByte(int timeoutMs)
{
    CheckOpen();
    if (Buffered() == 0 && !Fill(SteadyClock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0))))
        return std::nullopt;
    return m_readAhead[m_readPos++];
}

// One deadline covers the whole call, and on timeout the bytes collected so far are returned. A
// count of 0 or less gives an empty string at once.
std::string PosixSerialPort::ReadBytes(int count, int timeoutMs)
{
    CheckOpen();
    std::string result;
    auto deadline = SteadyClock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    while (static_cast<int>(result.size()) < count)
    {
        if (Buffered() == 0 && !Fill(deadline))
            return result;
        // Takes no more than asked for: if 4 are wanted and 10 are buffered, 6 stay for the next
        // read.
        std::size_t take = std::min(Buffered(), static_cast<std::size_t>(count) - result.size());
        result.append(reinterpret_cast<const char*>(m_readAhead.data() + m_readPos), take);
        m_readPos += take;
    }
    return result;
}

// Bytes that end the wait are already in m_readAhead, so the next read gets them without asking
// the driver.
bool PosixSerialPort::WaitReadable(int timeoutMs)
{
    CheckOpen();
    if (Buffered() > 0)
        return true;
    return Fill(SteadyClock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0)));
}

void PosixSerialPort::PurgeBuffers()
{
    CheckOpen();
    // These bytes have left the driver, so tcflush cannot reach them and they must go separately.
    m_readAhead.clear();
    m_readPos = 0;
    if (tcflush(m_fd, TCIOFLUSH) != 0)
        FailErrno("tcflush", errno);
    // Dropped output takes no line time.
    m_lineBusyUntil = std::min(m_lineBusyUntil, SteadyClock::now());
}

void PosixSerialPort::DrainOutput()
{
    CheckOpen();
    // tcdrain cannot be given a limit, so first wait for the driver's queue ourselves: a line that
    // moves drains at its rate; one that stops moving (a stuck adapter) is reported, not waited on.
    auto bound = [&](int queued)
    {
        // Twice the queue's line time plus a second: 960 bytes at 9600 baud 8N1 take 1 s, so the
        // bound is 3 s away.
        return SteadyClock::now() +
               std::chrono::microseconds(static_cast<std::int64_t>(2 * queued * m_charTimeUs)) +
               std::chrono::seconds(1);
    };
    int lastQueued = -1;
    auto deadline = SteadyClock::now();
    for (;;)
    {
        int queued = 0;
        // An empty queue, or a driver that cannot tell its length, leaves the rest to tcdrain.
        if (ioctl(m_fd, TIOCOUTQ, &queued) != 0 || queued <= 0)
            break;
        // The first pass and each shrinking of the queue set a new bound; a queue that stays the
        // same or grows runs into the old one.
        if (lastQueued < 0 || queued < lastQueued)
            deadline = bound(queued);
        lastQueued = queued;
        if (SteadyClock::now() > deadline)
            Fail(SerialErrc::Timeout, i18n::Text(msg::rsserialoutput));
        auto pause = std::chrono::microseconds(static_cast<std::int64_t>(queued * m_charTimeUs));
        // At least 1 ms, so an unknown character time of 0 does not spin; at most 10 ms, so a stop
        // and an early end are noticed soon.
        std::this_thread::sleep_for(std::clamp<std::chrono::microseconds>(pause, std::chrono::milliseconds(1),
                                                                          std::chrono::milliseconds(10)));
        ThrowIfStopped();
    }
    while (tcdrain(m_fd) != 0)
    {
        if (errno == EINTR)
            continue;
        FailErrno("tcdrain", errno);
    }
    // A pseudo-terminal passes bytes on without regard to the baud rate, so the time a real line
    // would need is slept through here, in slices that let a stop through.
    if (m_isPty && m_ptyLineTiming)
    {
        while (SteadyClock::now() < m_lineBusyUntil)
        {
            std::this_thread::sleep_until(
                std::min(m_lineBusyUntil, SteadyClock::now() + std::chrono::milliseconds(StopSliceMs)));
            ThrowIfStopped();
        }
    }
}

void PosixSerialPort::ClosePort() noexcept
{
    CloseHandle();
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
