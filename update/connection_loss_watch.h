#pragma once

#include "platform/serial_port.h"

#include <string>

namespace quarzel
{

// A serial port that passes every call on to the port it watches and remembers the first sign that
// the device has gone (see serial_error::IsConnectionLoss), with the system's text for it. The
// protocol turns such failures into its own messages; the run adds this text beside them.
class ConnectionLossWatch final : public SerialPort
{
  public:
    explicit ConnectionLossWatch(SerialPort& port) : m_port(port) {}

    // The system's text of the first loss seen; empty while the device has not gone.
    const std::string& Lost() const { return m_lost; }

    void SetRaiseExcept(bool raise) override { m_port.SetRaiseExcept(raise); }
    bool RaiseExcept() const override { return m_port.RaiseExcept(); }
    void SetLinuxLock(bool lock) override { m_port.SetLinuxLock(lock); }
    void SetInterPacketTimeout(bool perPacket) override { m_port.SetInterPacketTimeout(perPacket); }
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
    int LastErrorCode() const override { return m_port.LastErrorCode(); }
    std::string GetErrorDesc(int code) const override { return m_port.GetErrorDesc(code); }
    bool IsOpen() const override { return m_port.IsOpen(); }
    void ClosePort() override { m_port.ClosePort(); }
    std::string LibraryVersion() const override { return m_port.LibraryVersion(); }

  private:
    template <typename Call> auto Watch(Call call);
    void Note(int code, const std::string& systemText);

    SerialPort& m_port;
    std::string m_lost;
};

} // namespace quarzel
