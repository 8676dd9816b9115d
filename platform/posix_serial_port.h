#pragma once

#include "platform/posix_low_latency.h"
#include "platform/serial_error_policy.h"
#include "platform/serial_port.h"
#include "platform/sysfs_root.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <termios.h>
#include <vector>

namespace quarzel
{

// SerialPort on a POSIX tty (termios; any rate on Linux through termios2).
//
// The port is opened non-blocking and held exclusively (TIOCEXCL and flock, since TIOCEXCL does not
// stop root). Reads wait with poll() and keep a read-ahead of their own. A device that vanishes
// (end-of-file or EIO) is error serial_error::HangUp. Every failure except a time-out and a setting
// the driver refuses (BadBaudRate, EINVAL) closes the port, so it can be opened again at once.
// Opening sets the port to low latency (PosixLowLatency). Closing gives the tty back as it was found:
// its settings and latency restored, the exclusive mark dropped.
class PosixSerialPort final : public SerialPort
{
  public:
    PosixSerialPort() = default;
    ~PosixSerialPort() override;
    PosixSerialPort(const PosixSerialPort&) = delete;
    PosixSerialPort& operator=(const PosixSerialPort&) = delete;

    void SetRaiseExcept(bool raise) override { m_errors.SetRaise(raise); }
    bool RaiseExcept() const override { return m_errors.Raise(); }
    void SetLinuxLock(bool) override {}
    void SetInterPacketTimeout(bool) override {}

    void OpenPort(const std::string& name) override;
    // stopBits: 0 or 1 mean one stop bit, 2 two; parity 'N', 'E' or 'O'.
    void ConfigurePort(int baudRate, int dataBits, char parity, int stopBits, bool softFlow,
                       bool hardFlow) override;
    void SetDTR(bool asserted) override;

    void WriteByte(std::uint8_t value) override;
    void WriteBytes(const std::string& data) override;

    std::uint8_t ReadByte(int timeoutMs) override;
    std::string ReadBytes(int count, int timeoutMs) override;
    bool WaitReadable(int timeoutMs) override;

    void PurgeBuffers() override;
    void DrainOutput() override;

    int LastErrorCode() const override { return m_errors.LastError(); }
    std::string GetErrorDesc(int code) const override;
    bool IsOpen() const override { return m_fd >= 0; }
    void ClosePort() override;

    std::string LibraryVersion() const override;

    // The device the open port uses ("" while closed).
    const std::string& DevicePath() const { return m_device; }
    bool IsPseudoTerminal() const { return m_isPty; }
    // A pseudo-terminal has no line, so its driver "drains" at once. With this on (the default)
    // DrainOutput on a pseudo-terminal also waits as long as the bytes written would take at the
    // configured rate, like a UART; the device simulator paces its side of the line the same way.
    void SetPtyLineTiming(bool on) { m_ptyLineTiming = on; }

    // Where the adapter's latency timer is looked for (SysfsRoot(); a fake tree in tests).
    void SetSysfsRoot(const std::string& root) { m_sysfsRoot = root; }
    // What opening did for low latency (see PosixLowLatency).
    const PosixLowLatency& LowLatency() const { return m_lowLatency; }

    // Writes give up after this long without progress (a peer that stopped reading).
    static constexpr int WriteDeadlockMs = 30000;

  private:
    using SteadyClock = std::chrono::steady_clock;

    // Records code, closes the port unless the code leaves it usable, throws when RaiseExcept.
    void Fail(int code, const std::string& context = {});
    // An errno from call: a hang-up (with the system's text kept) or that error.
    void FailErrno(const char* call, int error);
    void Succeed() { m_errors.Succeed(); }
    bool CheckOpen();
    // Waits until the driver has input or deadline; 1: read-ahead filled, 0: time-out, -1: failed.
    int Fill(SteadyClock::time_point deadline);
    // 0 or an error code.
    int WriteAll(const char* data, std::size_t size);
    void NoteWritten(std::size_t count);
    std::size_t Buffered() const { return m_readAhead.size() - m_readPos; }
    void CloseHandle();

    int m_fd = -1;
    std::string m_device;
    SerialErrorPolicy m_errors;
    bool m_isPty = false;
    bool m_ptyLineTiming = true;
    // Line time of one character in microseconds (start, data, parity and stop bits).
    double m_charTimeUs = 0;
    std::vector<std::uint8_t> m_readAhead;
    std::size_t m_readPos = 0;
    SteadyClock::time_point m_lineBusyUntil{};
    // The tty's settings at open, put back at close (a terminal used as a port is not left raw).
    termios m_settingsAtOpen{};
    std::string m_sysfsRoot = SysfsRoot();
    PosixLowLatency m_lowLatency;
    // What the system said about the hang-up that is being reported.
    std::string m_hangUpText;
};

} // namespace quarzel
