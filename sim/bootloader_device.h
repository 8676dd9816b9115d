#pragma once

#include "sim/device_options.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quarzel::sim
{

// What the device does in answer to one received byte.
struct DeviceReply
{
    std::string Bytes;         // device byte values, before any line inversion
    int DelayMs = 0;           // device work (a flash page write) before the first byte goes out
    bool HangUp = false;       // the device drops the line now
    bool Started = false;      // the host started the application
    bool FlashWritten = false; // a programming transfer has ended
};

// The bootloader as pure logic: fed the byte values it receives, it returns its answers. It knows
// nothing of ports, inversion, echo or line time.
class BootloaderDevice
{
  public:
    enum class State
    {
        PoweredOff,
        Application,
        WaitPassword,
        WaitSync,
        Idle,
        Command,
        CrcBytes,
        Program,
        Verify,
        Started,
        Dead,
    };

    explicit BootloaderDevice(DeviceOptions options);

    // value arrived at nowMs (milliseconds since the simulator started).
    DeviceReply Receive(std::uint8_t value, std::int64_t nowMs);
    // The host closed the line: the next session meets a freshly switched-on device (flash kept).
    void LineClosed();

    State CurrentState() const { return m_state; }
    std::uint16_t Crc() const { return m_crc; }
    // Flash from address 0 up to the highest address ever programmed.
    std::string FlashImage() const;

  private:
    void Reset();
    bool MatchesTail(const std::string& pattern);
    DeviceReply Dispatch(std::uint8_t command);
    DeviceReply TransferByte(std::uint8_t value);
    DeviceReply TransferData(std::uint8_t value);
    DeviceReply CompleteBlock();
    DeviceReply EndTransfer();
    void WriteBlock();
    std::uint8_t Verdict(bool ok) const;

    DeviceOptions m_options;
    State m_state = State::PoweredOff;
    std::string m_recent; // the last received bytes, for the password and the key
    std::uint16_t m_crc = 0;
    std::vector<std::uint8_t> m_flash;
    int m_highest = -1;

    // Current transfer.
    bool m_escape = false;
    bool m_transferOk = true;
    int m_address = 0;
    int m_blockNumber = 0;
    std::vector<std::uint8_t> m_block;
    int m_crcBytesLeft = 0;
};

} // namespace quarzel::sim
