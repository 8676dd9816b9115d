#pragma once

#include "platform/posix_low_latency.h"
#include "platform/serial_error.h"
#include "platform/serial_port.h"
#include "platform/sysfs_root.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <termios.h>
#include <vector>

namespace quarzel
{

// SerialPort on a POSIX tty (termios; any rate on Linux through termios2).
//
// The port is opened non-blocking and held exclusively (TIOCEXCL and flock, since TIOCEXCL does not
// stop root). Reads wait with poll() and keep a read-ahead of their own. A device that vanishes
// (end-of-file or EIO) is SerialErrc::HangUp. Every failure except output that stopped moving and a
// setting refused (BadBaudRate, EINVAL) closes the port, so it can be opened again at once.
// Opening sets the port to low latency (PosixLowLatency). Closing gives the tty back as it was found:
// its settings and latency restored, the exclusive mark dropped.
class PosixSerialPort final : public SerialPort
{
  public:
    PosixSerialPort() = default;
    ~PosixSerialPort() override;
    PosixSerialPort(const PosixSerialPort&) = delete;
    PosixSerialPort& operator=(const PosixSerialPort&) = delete;

    void OpenPort(const std::string& name) override;
    void ConfigurePort(int baudRate, int dataBits, char parity, int stopBits, bool softFlow,
                       bool hardFlow) override;
    void SetDTR(bool asserted) override;

    void WriteByte(std::uint8_t value) override;
    void WriteBytes(const std::string& data) override;

    std::optional<std::uint8_t> ReadByte(int timeoutMs) override;
    std::string ReadBytes(int count, int timeoutMs) override;
    bool WaitReadable(int timeoutMs) override;

    void PurgeBuffers() override;
    void DrainOutput() override;

    bool IsOpen() const override { return m_fd >= 0; }
    void ClosePort() noexcept override;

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

    // Closes the port unless the code leaves it usable, then throws SerialError.
    [[noreturn]] void Fail(std::error_code code, const std::string& context = {},
                           std::string systemText = {});
    [[noreturn]] void Fail(SerialErrc code, const std::string& context = {}, std::string systemText = {});
    // An errno from call: a hang-up (with the system's text kept) or that error.
    [[noreturn]] void FailErrno(const char* call, int error, const std::string& context = {});
    void CheckOpen();
    // Waits until the driver has input or deadline; true: read-ahead filled, false: time-out.
    bool Fill(SteadyClock::time_point deadline);
    // Bytes of about StopSliceMs line time.
    std::size_t SliceBytes() const;
    void WriteAll(const char* data, std::size_t size);
    void NoteWritten(std::size_t count);
    std::size_t Buffered() const { return m_readAhead.size() - m_readPos; }
    void CloseHandle();

    int m_fd = -1;
    // Where a second signal finds what to undo (PosixEmergencyRestore); -1: nowhere.
    int m_emergencySlot = -1;
    std::string m_device;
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
};

} // namespace quarzel
