/*
 * Plays a serial bootloader one byte at a time. Receive is the way in: it tracks the recent bytes
 * and the running CRC, then acts by m_state, from the password through the sync to commands.
 * Dispatch answers a command at once or opens a transfer, whose bytes go through TransferByte
 * (escapes) and TransferData (compare or collect) until EndTransfer gives the verdict. Flash
 * contents outlive Reset, while the state, CRC and partial block do not. Time comes in through
 * nowMs and goes out as DelayMs; nothing here waits.
 */
#include "sim/bootloader_device.h"

#include "protocol/frame_codec.h"
#include "protocol/protocol_constants.h"

#include <algorithm>
#include <utility>

namespace quarzel::sim
{
namespace
{
// What a garbled answer looks like: no protocol byte first.
const std::string GarbageBytes("\x3C\xF0\x0F\x55\x00", 5);
constexpr std::uint8_t WrongVerdictByte = 0x00;
} // namespace

BootloaderDevice::BootloaderDevice(DeviceOptions options)
    : m_options(std::move(options)), m_flash(static_cast<std::size_t>(std::max(m_options.FlashSize, 0)), 0xFF)
{
    // Reset picks the state without regard to the power-on delay, so PoweredOff has to be set
    // after it.
    Reset();
    if (m_options.PowerOnAfterMs > 0)
        m_state = State::PoweredOff;
}

void BootloaderDevice::Reset()
{
    m_state = m_options.AppKey.empty() ? State::WaitPassword : State::Application;
    if (m_options.Fault == DeviceFault::Busy)
        m_state = State::Dead;
    m_recent.clear();
    m_crc = 0;
    m_escape = false;
    m_block.clear();
    m_crcBytesLeft = 0;
}

void BootloaderDevice::LineClosed()
{
    // A device still waiting for power stays so; otherwise a closed line would switch it on before
    // PowerOnAfterMs.
    if (m_state != State::PoweredOff)
        Reset();
}

std::string BootloaderDevice::FlashImage() const
{
    return std::string(m_flash.begin(), m_flash.begin() + (m_highest + 1));
}

bool BootloaderDevice::MatchesTail(const std::string& pattern)
{
    return !pattern.empty() && m_recent.size() >= pattern.size() &&
           m_recent.compare(m_recent.size() - pattern.size(), pattern.size(), pattern) == 0;
}

DeviceReply BootloaderDevice::Receive(std::uint8_t value, std::int64_t nowMs)
{
    if (m_state == State::PoweredOff)
    {
        if (nowMs < m_options.PowerOnAfterMs)
            return {};
        Reset();
    }
    if (m_state == State::Dead)
        return {};

    m_recent.push_back(static_cast<char>(value));
    // Room for the longest pattern: the password frame is two bytes longer than the password, so
    // the default Kivo needs 6.
    std::size_t keep = std::max(m_options.Password.size(), m_options.AppKey.size()) + 2;
    if (m_recent.size() > keep)
        m_recent.erase(0, m_recent.size() - keep);

    if (m_state == State::Application || m_state == State::Started)
    {
        // The running application only listens for the key that sends it to the bootloader.
        if (!m_options.AppKey.empty() && MatchesTail(m_options.AppKey))
        {
            m_state = State::WaitPassword;
            m_recent.clear();
            m_crc = 0;
        }
        // Returning here keeps application traffic out of the CRC, which starts at 0 when the key
        // has matched.
        return {};
    }

    m_crc = FrameCodec::UpdateCrc(m_crc, value);
    const std::string frame = std::string(1, static_cast<char>(PasswordPrefix)) + m_options.Password +
                              static_cast<char>(PasswordSuffix);

    switch (m_state)
    {
    case State::WaitPassword:
    case State::WaitSync:
    case State::Idle:
        // A host that missed the acknowledgement, or a new session, sends the password again.
        if (MatchesTail(frame))
        {
            m_state = State::WaitSync;
            return {std::string(1, static_cast<char>(ConnectAck))};
        }
        // The first prefix byte after the password only confirms the sync; the next one, in Idle,
        // announces a command.
        if (value == CommandPrefix && m_state == State::WaitSync)
        {
            m_state = State::Idle;
            return {std::string(1, static_cast<char>(ResultOK))};
        }
        if (value == CommandPrefix && m_state == State::Idle)
            m_state = State::Command;
        return {};
    case State::Command:
        return Dispatch(value);
    case State::CrcBytes:
        if (--m_crcBytesLeft > 0)
            return {};
        {
            // The check's own command and CRC bytes are counted, so a matching check leaves 0.
            bool ok = m_crc == 0;
            m_crc = 0;
            m_state = State::Idle;
            return {std::string(1, static_cast<char>(ok ? ResultOK : ResultFail))};
        }
    case State::Program:
    case State::Verify:
        return TransferByte(value);
    default:
        return {};
    }
}

DeviceReply BootloaderDevice::Dispatch(std::uint8_t command)
{
    // Commands that answer at once end in Idle; those that expect more bytes or start the
    // application replace it below.
    m_state = State::Idle;
    auto frame = [](const std::vector<std::uint8_t>& data)
    {
        std::string bytes;
        bytes.push_back(static_cast<char>(AnswerTag));
        // The length counts the closing ResultOK too: revision {2, 1} goes out as AnswerTag, 3, 2,
        // 1, ResultOK.
        bytes.push_back(static_cast<char>(data.size() + 1));
        bytes.append(data.begin(), data.end());
        bytes.push_back(static_cast<char>(ResultOK));
        return DeviceReply{bytes};
    };
    const std::string unknown(1, static_cast<char>(UnknownCommand));
    switch (command)
    {
    case CmdRevision:
        return frame(m_options.Revision);
    case CmdBufferSize:
        return frame({static_cast<std::uint8_t>(m_options.BufferSize >> 8),
                      static_cast<std::uint8_t>(m_options.BufferSize)});
    case CmdSignature:
        return frame(m_options.Signature);
    case CmdFlashSize:
        // High byte first: 30720 is 0x7800, sent as 0x00, 0x78, 0x00.
        return frame({static_cast<std::uint8_t>(m_options.FlashSize >> 16),
                      static_cast<std::uint8_t>(m_options.FlashSize >> 8),
                      static_cast<std::uint8_t>(m_options.FlashSize)});
    case CmdProgram:
    case CmdVerify:
        if (command == CmdVerify && !m_options.VerifySupported)
            return {unknown};
        m_state = command == CmdProgram ? State::Program : State::Verify;
        m_escape = false;
        m_transferOk = true;
        // A transfer, programming or verifying, begins at address 0 and counts its blocks anew.
        m_address = 0;
        m_blockNumber = 0;
        m_block.clear();
        return {};
    case CmdStart:
        if (m_options.RefuseStart)
            return {unknown};
        m_state = State::Started;
        // The start command gets no answer byte; only the Started flag tells the caller.
        return {{}, 0, false, true};
    case CmdCheckCRC:
        if (!m_options.CrcSupported)
            return {unknown};
        m_state = State::CrcBytes;
        m_crcBytesLeft = 2;
        return {};
    default:
        return {unknown};
    }
}

DeviceReply BootloaderDevice::TransferByte(std::uint8_t value)
{
    if (m_escape)
    {
        m_escape = false;
        if (value == EndOfData)
            return EndTransfer();
        // A wrong escape does not stop the transfer: the byte still counts as data, so the address
        // moves on, and the failure shows in the verdict.
        if (!FrameCodec::IsEscapedValue(value))
            m_transferOk = false; // only $13 and $A5 are ever escaped
        return TransferData(FrameCodec::Unescape(value));
    }
    if (value == EscapeByte)
    {
        m_escape = true;
        return {};
    }
    return TransferData(value);
}

DeviceReply BootloaderDevice::TransferData(std::uint8_t value)
{
    if (m_state == State::Verify)
    {
        // The range check comes first, so a host verifying more than the flash holds fails without
        // a read past the end.
        if (m_address >= static_cast<int>(m_flash.size()) ||
            m_flash[static_cast<std::size_t>(m_address)] != value)
            m_transferOk = false;
        ++m_address;
        return {};
    }
    m_block.push_back(value);
    if (static_cast<int>(m_block.size()) < m_options.BufferSize)
        return {};
    return CompleteBlock();
}

void BootloaderDevice::WriteBlock()
{
    for (std::uint8_t value : m_block)
    {
        if (m_address < static_cast<int>(m_flash.size()))
        {
            m_flash[static_cast<std::size_t>(m_address)] = value;
            m_highest = std::max(m_highest, m_address);
        }
        else
        {
            m_transferOk = false;
        }
        ++m_address;
    }
    m_block.clear();
}

DeviceReply BootloaderDevice::CompleteBlock()
{
    ++m_blockNumber;
    // Silence, Garbage, Refuse and HangUp return before WriteBlock, so the block they hit never
    // reaches the flash. A short last block goes to EndTransfer instead and is not counted.
    if (m_blockNumber == m_options.FaultBlock)
    {
        switch (m_options.Fault)
        {
        case DeviceFault::Silence:
            m_state = State::Dead;
            return {};
        case DeviceFault::Garbage:
            m_state = State::Idle;
            return {GarbageBytes};
        case DeviceFault::Refuse:
            m_state = State::Idle;
            return {std::string(1, static_cast<char>(ResultFail))};
        case DeviceFault::HangUp:
            m_state = State::Dead;
            return {{}, 0, true};
        default:
            break;
        }
    }
    WriteBlock();
    return {std::string(1, static_cast<char>(ContinueAck)), m_options.PageWriteMs};
}

std::uint8_t BootloaderDevice::Verdict(bool ok) const
{
    if (m_options.Fault == DeviceFault::WrongVerdict)
        return WrongVerdictByte;
    return ok ? ResultOK : ResultFail;
}

// With a BufferSize of 128, a program of 300 bytes has had two acknowledgements and leaves 44
// bytes to write here; one of 256 bytes leaves none, so its verdict has no delay.
DeviceReply BootloaderDevice::EndTransfer()
{
    DeviceReply reply;
    if (m_state == State::Program)
    {
        // A short block is the last one: written now, answered by the verdict alone.
        if (!m_block.empty())
        {
            WriteBlock();
            reply.DelayMs = m_options.PageWriteMs;
        }
        // The changed CRC lives on into the next check, as only a check, Reset or the application
        // key sets it back to 0.
        if (m_options.Fault == DeviceFault::CrcMismatch)
            m_crc ^= 0x5A5A;
        reply.FlashWritten = true;
    }
    reply.Bytes.push_back(static_cast<char>(Verdict(m_transferOk)));
    m_state = State::Idle;
    return reply;
}

} // namespace quarzel::sim
