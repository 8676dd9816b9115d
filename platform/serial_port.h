#pragma once

#include <cstdint>
#include <string>

namespace quarzel
{

// The serial port as the bootloader session and the update run use it.
// Byte strings are std::string holding raw bytes.
//
// Error handling: every operation that fails records LastErrorCode(). With RaiseExcept() true it
// then throws SerialError; with it false it returns quietly (a timed-out ReadByte returns 0).
// A successful operation sets LastErrorCode() to 0.
class SerialPort
{
public:
    virtual ~SerialPort() = default;

    virtual void SetRaiseExcept(bool raise) = 0;
    virtual bool RaiseExcept() const = 0;
    // Lock files are never used; kept so the update run can state it.
    virtual void SetLinuxLock(bool lock) = 0;
    // false: the time limit of ReadBytes covers the whole call.
    virtual void SetInterPacketTimeout(bool perPacket) = 0;

    // name: the device path to open (PortName::DevicePath for a COM<n>).
    virtual void OpenPort(const std::string& name) = 0;
    virtual void ConfigurePort(int baudRate, int dataBits, char parity, int stopBits, bool softFlow,
                               bool hardFlow) = 0;
    virtual void SetDTR(bool asserted) = 0;

    // Both hand the bytes to the driver before returning (WriteBytes in one write).
    virtual void WriteByte(std::uint8_t value) = 0;
    virtual void WriteBytes(const std::string& data) = 0;

    // Next byte within timeoutMs; none: error Timeout (raises, or returns 0).
    virtual std::uint8_t ReadByte(int timeoutMs) = 0;
    // Up to count bytes within timeoutMs in all; a shortfall is error Timeout.
    virtual std::string ReadBytes(int count, int timeoutMs) = 0;
    // True if a byte is waiting or arrives within timeoutMs.
    virtual bool WaitReadable(int timeoutMs) = 0;

    // Drops unsent output and unread input, including any read-ahead of our own.
    virtual void PurgeBuffers() = 0;
    // Returns when all output has left the port.
    virtual void DrainOutput() = 0;

    virtual int LastErrorCode() const = 0;
    // Text for an error code; 0 reads "OK".
    virtual std::string GetErrorDesc(int code) const = 0;
    virtual bool IsOpen() const = 0;
    virtual void ClosePort() = 0;

    // Name and version of the serial layer, for the about box.
    virtual std::string LibraryVersion() const = 0;
};

} // namespace quarzel
