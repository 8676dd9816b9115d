#pragma once

#include "platform/stop_token.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quarzel
{

// The serial port as the bootloader session and the update run use it.
// Byte strings are std::string holding raw bytes.
//
// Errors: a read that times out is no error (ReadByte gives nothing, ReadBytes gives what came);
// every other failure throws SerialError (platform/serial_error.h) with a std::error_code: the
// system's code where the system failed, SerialErrc otherwise. Any operation on a closed port
// throws SerialErrc::NotOpen; a vanished device throws a code IsConnectionLoss() knows.
class SerialPort
{
  public:
    virtual ~SerialPort() = default;

    // Opens the device path name (PortName::DevicePath for a COM<n>) for exclusive use, closing what
    // was open; throws on failure.
    virtual void OpenPort(const std::string& name) = 0;
    // Sets the line: baudRate > 0, dataBits 5..8, parity 'N', 'E' or 'O' (either case), stopBits 1 or
    // 2 (0 counts as 1). A value outside these throws std::errc::invalid_argument (generic category)
    // before the driver sees anything; a setting the driver refuses throws the system's code, a rate
    // SerialErrc::BadBaudRate. The port stays open either way.
    virtual void ConfigurePort(int baudRate, int dataBits, char parity, int stopBits, bool softFlow,
                               bool hardFlow) = 0;
    // Sets the DTR line; a port without modem lines ignores it.
    virtual void SetDTR(bool asserted) = 0;

    // Hands the byte to the driver before returning.
    virtual void WriteByte(std::uint8_t value) = 0;
    // Hands all bytes to the driver in one write before returning.
    virtual void WriteBytes(const std::string& data) = 0;

    // Next byte within timeoutMs; nothing on a time-out.
    virtual std::optional<std::uint8_t> ReadByte(int timeoutMs) = 0;
    // Up to count bytes within timeoutMs in all; a shortfall is no error (the caller checks the size).
    virtual std::string ReadBytes(int count, int timeoutMs) = 0;
    // True if a byte is waiting or arrives within timeoutMs; the byte stays for the next read.
    virtual bool WaitReadable(int timeoutMs) = 0;

    // Drops unsent output and unread input, including any read-ahead of our own.
    virtual void PurgeBuffers() = 0;
    // Returns when all output has left the port. Output that stops moving (flow control held, a
    // stuck adapter) throws SerialErrc::Timeout once it has not moved for a second beyond its line
    // time; the port stays open then.
    virtual void DrainOutput() = 0;

    virtual bool IsOpen() const = 0;
    // Closes the port if open and gives back what opening changed; never fails.
    virtual void ClosePort() noexcept = 0;

    // Name and version of the serial layer, for the about box.
    virtual std::string LibraryVersion() const = 0;

    // A stop requested on this token cuts waits and long writes short: the operation leaves as
    // RunInterrupted within StopSliceMs. Without a token every wait runs to its end.
    void SetStopToken(const StopToken* stop) { m_stop = stop; }

  protected:
    // Longest stretch of waiting or of line time written at once before the stop is looked at.
    static constexpr int StopSliceMs = 50;
    void ThrowIfStopped() const
    {
        if (m_stop)
            m_stop->ThrowIfRequested();
    }

  private:
    const StopToken* m_stop = nullptr;
};

} // namespace quarzel
