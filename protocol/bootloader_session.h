#pragma once

#include "platform/clock.h"
#include "platform/serial_port.h"
#include "platform/stop_token.h"
#include "protocol/progress_report.h"
#include "protocol/protocol_constants.h"
#include "protocol/protocol_error.h"
#include "protocol/session_settings.h"
#include "tools/byte_list.h"
#include "tools/memory_buffer.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quarzel
{

// One session with the bootloader over an opened port. Failures the protocol detects are thrown
// as ProtocolError (an answer that does not come in time among them); port failures pass through as
// SerialError. The session borrows the port and the image and owns neither; its settings are fixed
// at construction.
class BootloaderSession
{
  public:
    // stop, when given, is checked between attempts and blocks: a requested stop leaves as
    // RunInterrupted. A password the protocol cannot send throws ProtocolError (PasswordFailure).
    BootloaderSession(const MemoryBuffer& memory, SessionSettings settings, Clock& clock = SystemClock(),
                      const StopToken* stop = nullptr);

    static std::string SupportedVersion() { return "2.1"; }

    // Why a password cannot go on the line (empty, or holding a byte the protocol answers with);
    // nullopt when it can.
    static std::optional<ProtocolFailure> PasswordFailure(const std::string& password);
    // The same in words.
    static std::optional<std::string> PasswordProblem(const std::string& password);
    const std::string& GetPassword() const { return m_settings.Password; }
    const SessionSettings& Settings() const { return m_settings; }
    const MemoryBuffer& Image() const { return m_memory; }
    // tries: in, the highest attempt number; out, the attempts made. progress: failed attempts of
    // the highest attempt number, full once connected. A failed connection throws ProtocolError with
    // the class of what it heard.
    quarzel::WireMode Connect(int& tries, const ProgressReport& progress = {});

    std::string GetRevision();
    std::string GetSignature();
    int GetFlashSize();
    int GetBufferSize();
    static std::string GetDeviceName(const std::string& signature);

    // progress: image bytes the device acknowledged (programming) or was sent (verifying).
    bool ProgramFlash(int blockSize, const ProgressReport& progress = {});
    bool VerifyFlash(const ProgressReport& progress = {});

    bool CRCSupported();
    bool VerifySupported();
    void ResetCRC() { m_crc = 0; }
    bool CheckCRC();
    bool StartFirmware();

    // The line the last connection found; Unknown before one.
    quarzel::WireMode Wire() const { return m_wire; }
    // The checksum of the bytes sent since the last reset.
    std::uint16_t Crc() const { return m_crc; }
    // How far the last programming or verification got.
    std::int32_t CurrentAddress() const { return m_currentAddress; }

    // The signature-to-name table, "1E 95 0F:ATmega328P": the known chips first, then the chips of
    // our bootloader's chip table that they lack.
    static const std::vector<std::string>& DeviceTable();

  private:
    // Tests reach the byte layer through this.
    friend struct BootloaderSessionTestAccess;

    void UpdateCRC(std::uint8_t value);
    void SendByte(std::uint8_t value);
    void SendData(const std::string& data);
    // Nothing on a time-out.
    std::optional<std::uint8_t> ReceiveByte(int timeoutMs);
    // A byte the exchange cannot go on without: a time-out is the protocol's time-out message.
    std::uint8_t ReceiveExpected(int timeoutMs);
    void ReadEcho(int count);
    void SendCommand(std::uint8_t command);
    // Waits until the sent bytes have left the port, so a time limit that follows counts from there.
    void AwaitSent();
    // Ends every exchange: purge, then drain.
    void Finish();
    // The same on the error path: a port failure here must not hide the error that is leaving.
    void FinishAfterError() noexcept;
    class ExchangeGuard;
    ByteList QueryData(std::uint8_t command);
    bool ProbeCommand(std::uint8_t command);
    bool TransferImage(std::uint8_t command, bool waitContinue, const ProgressReport& progress,
                       int blockSize);
    std::string BuildBlock(std::int32_t& address, int count);
    void CheckStop();

    const MemoryBuffer& m_memory;
    SessionSettings m_settings;
    quarzel::WireMode m_wire = WireMode::Unknown;
    std::uint16_t m_crc = 0;
    std::int32_t m_currentAddress = 0;
    Clock& m_clock;
    const StopToken* m_stop;
};

} // namespace quarzel
