#pragma once

#include "platform/serial_error_policy.h"
#include "platform/serial_port.h"

#include <cstdint>
#include <string>

namespace quarzel
{

// The serial port on Windows: a COM device opened with CreateFile, set up through DCB and
// COMMTIMEOUTS. Windows opens COM ports for exclusive use, so no lock of our own is needed.
class Win32SerialPort final : public SerialPort
{
  public:
    Win32SerialPort() = default;
    ~Win32SerialPort() override;
    Win32SerialPort(const Win32SerialPort&) = delete;
    Win32SerialPort& operator=(const Win32SerialPort&) = delete;

    void SetRaiseExcept(bool raise) override { m_errors.SetRaise(raise); }
    bool RaiseExcept() const override { return m_errors.Raise(); }
    void SetLinuxLock(bool) override {}
    void SetInterPacketTimeout(bool) override {}

    // name: a device name CreateFile accepts ("\\.\COM<n>", see PortName::DevicePath).
    void OpenPort(const std::string& name) override;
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
    bool IsOpen() const override { return m_handle != nullptr; }
    void ClosePort() override;

    std::string LibraryVersion() const override;

  private:
    // Records the code and, with RaiseExcept set, throws SerialError. Returns false for call chains.
    bool Fail(int code);
    bool FailWithLastError();
    bool CheckOpen();
    bool WriteRaw(const char* data, std::size_t size);
    // Appends what the driver holds to the read-ahead, then waits up to timeoutMs in all until
    // it holds at least wanted bytes. False on a port error (already recorded).
    bool FillReadAhead(std::size_t wanted, int timeoutMs);
    bool ReadInto(std::size_t count, std::uint32_t timeoutMs);
    bool SetReadTimeout(std::uint32_t timeoutMs);
    std::size_t ReadAheadSize() const { return m_readAhead.size() - m_readPos; }

    void* m_handle = nullptr; // HANDLE of the open device, nullptr while closed
    SerialErrorPolicy m_errors;
    // Bytes the driver gave us beyond what a read asked for; handed out before new reads.
    std::string m_readAhead;
    std::size_t m_readPos = 0;
    // Read time limit currently set in the driver, so it is changed only when needed.
    std::uint32_t m_readTimeout = 0;
    bool m_readTimeoutValid = false;
};

} // namespace quarzel
