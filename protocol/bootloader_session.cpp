/*
 * Drives a bootloader over a serial port: logs in with a password, queries the device, and
 * programs, verifies, checks and starts its firmware. All output passes through SendByte and
 * SendData, which keep the running CRC that CheckCRC later hands to the device. Connect has to
 * come first, because it finds out whether the line echoes and stores that in m_wire, on which
 * ReadEcho relies. The later operations share one shape: send a command, drop its echo, wait until
 * it is sent, read the answer, and clear the port through an ExchangeGuard.
 */
#include "protocol/bootloader_session.h"

#include "platform/run_interruption.h"
#include "platform/serial_error.h"
#include "protocol/connection_tally.h"
#include "protocol/frame_codec.h"
#include "protocol/protocol_error.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace quarzel
{
namespace
{

std::uint8_t InvertByte(std::uint8_t value)
{
    return static_cast<std::uint8_t>(~value);
}

ProtocolError Timeout()
{
    return ProtocolError(ProtocolFailure::Timeout);
}

} // namespace

BootloaderSession::BootloaderSession(const MemoryBuffer& memory, SessionSettings settings, Clock& clock,
                                     const StopToken* stop)
    : m_memory(memory), m_settings(std::move(settings)), m_clock(clock), m_stop(stop)
{
    // An unusable password is refused here, before anything is sent.
    if (const auto failure = PasswordFailure(m_settings.Password))
        throw ProtocolError(*failure);
}

// ---- byte layer ----

void BootloaderSession::UpdateCRC(std::uint8_t value)
{
    m_crc = FrameCodec::UpdateCrc(m_crc, value);
}

void BootloaderSession::SendByte(std::uint8_t value)
{
    // The CRC takes the plain value, so it has to be updated before the inversion for the wire.
    UpdateCRC(value);
    if (m_settings.InvertCom)
        value = InvertByte(value);
    m_settings.Port->WriteByte(value);
}

void BootloaderSession::SendData(const std::string& data)
{
    if (data.empty())
        return;
    // The bytes are collected and go out in one write, with the same order of CRC and inversion as
    // in SendByte.
    std::string out;
    out.reserve(data.size());
    for (char c : data)
    {
        auto value = static_cast<std::uint8_t>(c);
        UpdateCRC(value);
        if (m_settings.InvertCom)
            value = InvertByte(value);
        out.push_back(static_cast<char>(value));
    }
    m_settings.Port->WriteBytes(out);
}

// Undoes the inversion, so callers compare plain values. Received bytes do not enter the CRC;
// nullopt means that nothing came in time.
std::optional<std::uint8_t> BootloaderSession::ReceiveByte(int timeoutMs)
{
    const std::optional<std::uint8_t> value = m_settings.Port->ReadByte(timeoutMs);
    if (value && m_settings.InvertCom)
        return InvertByte(*value);
    return value;
}

std::uint8_t BootloaderSession::ReceiveExpected(int timeoutMs)
{
    const std::optional<std::uint8_t> value = ReceiveByte(timeoutMs);
    if (!value)
        throw Timeout();
    return *value;
}

// On a one-wire line our own bytes come back and would be taken for the device's answer, so count
// of them are read and dropped. The count is that of bytes on the wire, escapes included.
void BootloaderSession::ReadEcho(int count)
{
    if (m_wire != WireMode::OneWire || count <= 0)
        return;
    // The echo comes back only as fast as the bytes go out; a missing echo is no failure.
    m_settings.Port->DrainOutput();
    m_settings.Port->ReadBytes(count, ReceiveTimeout);
}

void BootloaderSession::SendCommand(std::uint8_t command)
{
    SendByte(CommandPrefix);
    SendByte(command);
    ReadEcho(2);
}

void BootloaderSession::AwaitSent()
{
    m_settings.Port->DrainOutput();
}

void BootloaderSession::Finish()
{
    // Purging may discard output that is still queued, as the Win32 port does, so an exchange
    // waits for its bytes to be sent and reads its answer before it ends here.
    m_settings.Port->PurgeBuffers();
    m_settings.Port->DrainOutput();
}

// Runs from a destructor while another exception is leaving, where a second one would end the
// program.
void BootloaderSession::FinishAfterError() noexcept
{
    try
    {
        Finish();
    }
    catch (const SerialError&)
    {
        // The error that is leaving says more; a port that failed once often fails again here.
    }
    catch (const RunInterrupted&)
    {
        // A stop cut the drain short; the stop is what is leaving or about to.
    }
}

// One exchange with the bootloader ends with Finish, whose errors reach the caller; an exception
// that leaves the exchange ends it with FinishAfterError and passes on.
class BootloaderSession::ExchangeGuard
{
  public:
    explicit ExchangeGuard(BootloaderSession& session) : m_session(session) {}
    ~ExchangeGuard()
    {
        if (m_open)
            m_session.FinishAfterError();
    }
    ExchangeGuard(const ExchangeGuard&) = delete;
    ExchangeGuard& operator=(const ExchangeGuard&) = delete;

    void Finish()
    {
        // Cleared before the call: if the session's Finish throws, the destructor must not run the
        // clean-up a second time.
        m_open = false;
        m_session.Finish();
    }

  private:
    BootloaderSession& m_session;
    bool m_open = true;
};

void BootloaderSession::CheckStop()
{
    if (m_stop)
        m_stop->ThrowIfRequested();
}

// ---- connection ----

std::optional<ProtocolFailure> BootloaderSession::PasswordFailure(const std::string& password)
{
    if (password.empty())
        return ProtocolFailure::PasswordEmpty;
    for (char c : password)
    {
        // The password may come back as echo while Connect listens, and a ConnectAck byte in it
        // would look like the device's acknowledgement. ResultOK is refused in the same way.
        const auto value = static_cast<std::uint8_t>(c);
        if (value == ConnectAck || value == ResultOK)
            return ProtocolFailure::PasswordPolicy;
    }
    return std::nullopt;
}

std::optional<std::string> BootloaderSession::PasswordProblem(const std::string& password)
{
    if (const auto failure = PasswordFailure(password))
        return ProtocolError::Text(*failure);
    return std::nullopt;
}

// On entry tries is the index of the last attempt, on return or failure to connect the number of
// attempts made. With 9, up to ten attempts run; success on the third sets it to 3, no success to
// 10. A negative value makes no attempt and ends in a Timeout failure.
quarzel::WireMode BootloaderSession::Connect(int& tries, const ProgressReport& progress)
{
    if (m_settings.Password.empty())
        throw ProtocolError(ProtocolFailure::PasswordEmpty);
    ConnectionTally tally;

    // Receiving the first password byte back is taken as the sign of a one-wire line.
    const auto echoProbe = static_cast<std::uint8_t>(m_settings.Password[0]);
    bool connected = false;
    bool busy = false;
    quarzel::WireMode detected = WireMode::Unknown;
    const int highestAttempt = tries;

    // Progress counts against the index, not the number of attempts: with tries at 9 the total is
    // 9, and the tenth attempt is capped to 9 of 9.
    const int attemptsShown = highestAttempt < 0 ? 0 : highestAttempt;
    if (progress)
        progress(0, attemptsShown);

    if (m_settings.ToggleDTR)
    {
        m_settings.Port->SetDTR(false);
        m_clock.SleepMs(DTRPulseTime);
        m_settings.Port->SetDTR(true);
        m_clock.SleepMs(DTRPulseTime);
        m_settings.Port->SetDTR(false);
    }

    if (m_settings.KeyMode == FirmwareKeyMode::Once)
    {
        SendData(m_settings.FirmwareKey);
        // The purge below would otherwise discard the key while it still waits in the driver.
        m_settings.Port->DrainOutput();
    }
    m_settings.Port->PurgeBuffers();
    m_settings.Port->DrainOutput();

    int attemptsMade = highestAttempt + 1;
    for (int attempt = 0; attempt <= highestAttempt; ++attempt)
    {
        std::string sent;
        // Attempts 0, 10, 20 and so on send the key ahead of the password.
        if (m_settings.KeyMode == FirmwareKeyMode::EveryTenth && attempt % 10 == 0)
        {
            SendData(m_settings.FirmwareKey);
            if (detected != WireMode::OneWire)
                sent = m_settings.FirmwareKey;
            // Once the line is known to be one-wire, the key's echo is removed here, which is why
            // the key is then left out of the bytes reported to the tally as sent.
            if (detected == WireMode::OneWire && !m_settings.FirmwareKey.empty())
            {
                m_settings.Port->DrainOutput();
                m_settings.Port->ReadBytes(static_cast<int>(m_settings.FirmwareKey.size()), ReceiveTimeout);
            }
        }

        SendByte(PasswordPrefix);
        SendData(m_settings.Password);
        SendByte(PasswordSuffix);
        // Holds the values before inversion, the same form in which ReceiveByte passes bytes to
        // the tally.
        sent += static_cast<char>(PasswordPrefix) + m_settings.Password + static_cast<char>(PasswordSuffix);
        tally.BeginAttempt(sent);

        AwaitSent();
        const std::int64_t start = m_clock.NowMs();
        // Reads at least once, then goes on while more bytes arrive. An acknowledgement does not
        // end the loop, so the bytes behind it are still taken in.
        do
        {
            if (const std::optional<std::uint8_t> b = ReceiveByte(ConnectPollTime / 2))
            {
                tally.NoteReceived(*b);
                if (*b == echoProbe && detected == WireMode::Unknown)
                    detected = WireMode::OneWire;
                if (*b == ConnectAck)
                    connected = true;
            }
            if (m_clock.NowMs() - start > ConnectListenTime)
            {
                // A line that keeps sending beyond ConnectListenTime would hold the loop forever.
                // The flag stays set over later attempts, so a final failure is reported as Busy,
                // but an acknowledgement still wins.
                busy = true;
                tally.NoteBusy();
                break;
            }
        } while (m_settings.Port->WaitReadable(ConnectPollTime / 2));

        if (connected)
        {
            attemptsMade = attempt + 1;
            break;
        }
        if (progress)
            progress(std::min(attempt + 1, attemptsShown), attemptsShown);
        CheckStop();
    }
    tries = attemptsMade;

    m_settings.Port->PurgeBuffers();
    m_settings.Port->DrainOutput();

    if (!connected)
        throw ProtocolError(busy ? ProtocolFailure::Busy : ProtocolFailure::Timeout, tally.Verdict());

    // No echo of the probe byte was seen in any attempt, so the line counts as two-wire.
    if (detected != WireMode::OneWire)
        detected = WireMode::TwoWire;
    m_wire = detected;

    m_clock.SleepMs(SyncDelay);
    SendByte(CommandPrefix);
    AwaitSent();
    // Whatever else comes, or nothing, the wait goes on until the limit; an answer that comes only
    // after it is too late.
    bool synchronised = false;
    const std::int64_t start = m_clock.NowMs();
    for (;;)
    {
        // A read that times out compares unequal to ResultOK and merely costs one more pass.
        const bool answered = ReceiveByte(ReceiveTimeout) == ResultOK;
        if (m_clock.NowMs() - start > SyncTimeout)
            break;
        if (answered)
        {
            synchronised = true;
            break;
        }
    }

    m_settings.Port->PurgeBuffers();
    m_settings.Port->DrainOutput();

    if (!synchronised)
    {
        tally.NoteAcknowledged();
        throw ProtocolError(ProtocolFailure::NoSync, tally.Verdict());
    }

    if (progress)
        progress(attemptsShown, attemptsShown);
    CheckStop();
    return m_wire;
}

// ---- queries ----

ByteList BootloaderSession::QueryData(std::uint8_t command)
{
    ByteList list;
    ExchangeGuard exchange(*this);
    SendCommand(command);

    AwaitSent();
    const std::uint8_t tag = ReceiveExpected(ReceiveTimeout);
    const std::uint8_t length = ReceiveExpected(ReceiveTimeout);
    // The length is one more than the number of data bytes: 4 gives the three bytes GetFlashSize
    // expects, while 0 and 1 give an empty list.
    for (int i = 1; i < length; ++i)
        list.push_back(ReceiveExpected(ReceiveTimeout));
    const std::uint8_t final = ReceiveExpected(ReceiveTimeout);
    // Judged only after the whole answer was read. If both bytes are wrong, the error carries the
    // tag.
    if (tag != AnswerTag || final != ResultOK)
        throw ProtocolError(ProtocolFailure::InvalidData, ConnectionHint::None,
                            tag != AnswerTag ? tag : final);
    exchange.Finish();
    return list;
}

std::string BootloaderSession::GetRevision()
{
    const std::string text = ByteListToDec(false, QueryData(CmdRevision));
    // Exactly two characters are accepted; "21" becomes "2.1".
    if (text.size() != 2)
        throw ProtocolError(ProtocolFailure::InvalidRevision, ConnectionHint::None, std::nullopt, text);
    return std::string{text[0], '.', text[1]};
}

std::string BootloaderSession::GetSignature()
{
    return ByteListToHex(true, QueryData(CmdSignature));
}

int BootloaderSession::GetFlashSize()
{
    const ByteList list = QueryData(CmdFlashSize);
    if (list.size() != 3)
        throw ProtocolError(ProtocolFailure::InvalidFlashSize);
    // Most significant byte first: 0, 30, 0 gives 30 * 256 = 7680.
    return list[0] * 65536 + list[1] * 256 + list[2];
}

int BootloaderSession::GetBufferSize()
{
    const ByteList list = QueryData(CmdBufferSize);
    if (list.size() != 2)
        throw ProtocolError(ProtocolFailure::InvalidBufferSize);
    return list[0] * 256 + list[1];
}

// ---- transfer ----

bool BootloaderSession::ProgramFlash(int blockSize, const ProgressReport& progress)
{
    // Programming waits for the device's acknowledgement between blocks; verifying streams the
    // blocks and gets one answer at the end.
    return TransferImage(CmdProgram, true, progress, blockSize);
}

bool BootloaderSession::VerifyFlash(const ProgressReport& progress)
{
    return TransferImage(CmdVerify, false, progress, VerifyBlockSize);
}

// Returns up to count memory bytes in escaped form, so the block can be longer than count, and
// moves address behind the last byte taken. UsedSize is the exclusive end: with 1000 used, address
// 900 and count 256, 100 bytes are taken and address becomes 1000. At the end the block is empty.
std::string BootloaderSession::BuildBlock(std::int32_t& address, int count)
{
    const std::int32_t used = m_memory.UsedSize();
    if (address < 0 || address < m_memory.MinAddress())
        address = m_memory.MinAddress();
    if (address > used)
        address = used;
    // Held in 64 bits so that adding a large count to the address cannot overflow.
    std::int64_t remaining = count;
    if (static_cast<std::int64_t>(address) + remaining > used)
        remaining = used - address;

    std::string block;
    block.reserve(static_cast<std::size_t>(remaining > 0 ? remaining : 0));
    while (remaining > 0)
    {
        FrameCodec::AppendEscaped(block, m_memory.GetByte(address));
        ++address;
        --remaining;
        if (address > m_memory.HighestAddress)
            break;
    }
    return block;
}

bool BootloaderSession::TransferImage(std::uint8_t command, bool waitContinue, const ProgressReport& progress,
                                      int blockSize)
{
    // Checked before the command goes out, since the block count below divides by it.
    if (blockSize <= 0)
        throw std::invalid_argument("TransferImage: block size must be positive");

    int index = 0;
    std::int32_t address = m_memory.MinAddress();
    const std::int32_t total = m_memory.UsedSize();
    // Rounded up: 1000 bytes in blocks of 256 make 3 full blocks and a partial one, 4 in all.
    int blocks = total / blockSize + (total % blockSize != 0 ? 1 : 0);
    const std::int32_t first = address;
    if (progress)
        progress(0, total - first);

    std::uint8_t lastByte = 0;
    // From here on, an exception from a missing answer, a wrong byte or a stop still clears the
    // port.
    ExchangeGuard exchange(*this);
    SendCommand(command);

    while (index < blocks)
    {
        const std::string block = BuildBlock(address, blockSize);
        // BuildBlock has already advanced the address, so this is the one after the block.
        m_currentAddress = address;
        SendData(block);
        ReadEcho(static_cast<int>(block.size()));
        ++index;

        // After a partial last block the end marker follows at once. When programming, a full last
        // block is still acknowledged first: 512 bytes in blocks of 256 wait after the second
        // block, 1000 bytes do not wait after the fourth. Verifying waits for neither.
        if (index == blocks)
        {
            if (address < total)
                ++blocks;
            else if (!waitContinue || total % blockSize != 0)
                break;
        }

        if (waitContinue)
        {
            AwaitSent();
            lastByte = ReceiveExpected(BlockTimeout);
            if (lastByte != ContinueAck)
                throw ProtocolError(ProtocolFailure::InvalidData, ConnectionHint::None, lastByte);
        }

        // Programming counts a block once the device acknowledged it.
        if (progress)
            progress(address - first, total - first);
        // A stop here leaves the loop without sending the end marker.
        CheckStop();
    }

    SendByte(CommandPrefix);
    SendByte(EndOfData);
    ReadEcho(2);
    AwaitSent();
    lastByte = ReceiveExpected(BlockTimeout);
    // ResultFail is a regular answer and makes the method return false; only other bytes are
    // errors.
    if (lastByte != ResultOK && lastByte != ResultFail)
        throw ProtocolError(ProtocolFailure::NoAck, ConnectionHint::None, lastByte);
    exchange.Finish();

    const bool result = lastByte == ResultOK;
    if (progress)
        progress(total - first, total - first);
    CheckStop();
    return result;
}

// ---- probes, CRC check, start ----

bool BootloaderSession::ProbeCommand(std::uint8_t command)
{
    // Tests whether the device knows a command by starting it without data and ending it at once.
    // An UnknownCommand answer means no; silence at this point is expected and costs one
    // ReceiveTimeout.
    bool result = false;
    ExchangeGuard exchange(*this);
    SendCommand(command);
    AwaitSent();
    if (ReceiveByte(ReceiveTimeout) != UnknownCommand)
    {
        // For CmdCheckCRC these two bytes arrive where CheckCRC sends the CRC.
        SendByte(CommandPrefix);
        SendByte(EndOfData);
        ReadEcho(2);
        // Only a byte after the end marker counts as its answer.
        AwaitSent();
        const std::optional<std::uint8_t> b = ReceiveByte(ReceiveTimeout);
        // ResultFail counts as support too, as only the reaction matters. Silence equals neither
        // value and gives false.
        result = b == ResultOK || b == ResultFail;
    }
    exchange.Finish();
    return result;
}

bool BootloaderSession::CRCSupported()
{
    return ProbeCommand(CmdCheckCRC);
}

bool BootloaderSession::VerifySupported()
{
    return ProbeCommand(CmdVerify);
}

bool BootloaderSession::CheckCRC()
{
    // Has the device compare the CRC of what it received with ours, so bytes sent earlier in the
    // session all count.
    ExchangeGuard exchange(*this);
    SendByte(CommandPrefix);
    SendByte(CmdCheckCRC);
    // Sent as they are, never escaped: the device takes exactly two bytes here.
    const std::uint16_t crc = m_crc;
    // The value includes the two command bytes above but not itself. Low byte first: 0x1234 goes
    // out as 0x34, 0x12.
    SendData(std::string{static_cast<char>(crc & 0xFF), static_cast<char>(crc >> 8)});
    // SendCommand was not used, so the echo of the command and of the CRC is still unread: two
    // bytes each.
    ReadEcho(4);
    AwaitSent();
    const std::uint8_t b = ReceiveExpected(ReceiveTimeout);
    exchange.Finish();

    if (b != ResultOK && b != ResultFail)
        throw ProtocolError(ProtocolFailure::NoAck, ConnectionHint::None, b);
    return b == ResultOK;
}

bool BootloaderSession::StartFirmware()
{
    // Only an UnknownCommand answer turns this to false; any other byte counts as started.
    bool result = true;
    ExchangeGuard exchange(*this);
    SendCommand(CmdStart);
    AwaitSent();
    // Silence is success: the new firmware may start without a word.
    if (ReceiveByte(ReceiveTimeout) == UnknownCommand)
        result = false;
    exchange.Finish();
    return result;
}

} // namespace quarzel
