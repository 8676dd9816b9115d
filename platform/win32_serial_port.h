#pragma once

#include "platform/serial_error.h"
#include "platform/serial_port.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quarzel
{

// The serial port on Windows: a COM device opened with CreateFile, set up through DCB and
// COMMTIMEOUTS. Windows opens COM ports for exclusive use, so no lock of our own is needed. System
// failures carry GetLastError() in std::system_category() with the system's own text; the port
// stays open after a failure, as the system leaves the handle usable.
class Win32SerialPort final : public SerialPort
{
  public:
    Win32SerialPort() = default;
    ~Win32SerialPort() override;
    Win32SerialPort(const Win32SerialPort&) = delete;
    Win32SerialPort& operator=(const Win32SerialPort&) = delete;

    // name: a device name CreateFile accepts ("\\.\COM<n>", see PortName::DevicePath).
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

    bool IsOpen() const override { return m_handle != nullptr; }
    void ClosePort() noexcept override;

    std::string LibraryVersion() const override;

  private:
    // Throws SerialError for the Windows error code, with the system's text.
    [[noreturn]] static void Fail(unsigned long code, const std::string& context = {});
    [[noreturn]] static void FailWithLastError(const std::string& context = {});
    void CheckOpen() const;
    void WriteRaw(const char* data, std::size_t size);
    // Appends what the driver holds to the read-ahead, then waits up to timeoutMs in all until
    // it holds at least wanted bytes.
    void FillReadAhead(std::size_t wanted, int timeoutMs);
    void ReadInto(std::size_t count, std::uint32_t timeoutMs);
    void SetReadTimeout(std::uint32_t timeoutMs);
    // Bytes the driver has not sent yet.
    unsigned long OutputQueued();
    std::size_t ReadAheadSize() const { return m_readAhead.size() - m_readPos; }

    void* m_handle = nullptr; // HANDLE of the open device, nullptr while closed
    // Bytes the driver gave us beyond what a read asked for; handed out before new reads.
    std::string m_readAhead;
    std::size_t m_readPos = 0;
    // Read time limit currently set in the driver, so it is changed only when needed.
    std::uint32_t m_readTimeout = 0;
    bool m_readTimeoutValid = false;
    // Line time of one character in microseconds, for the drain's bound.
    double m_charTimeUs = 0;
};

} // namespace quarzel
