#pragma once

#include "i18n/exception.h"
#include "platform/connection_hint.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quarzel
{

// What went wrong in an exchange with the bootloader.
enum class ProtocolFailure
{
    PasswordEmpty,     // no password to send
    PasswordPolicy,    // the password holds a byte the protocol answers with
    Timeout,           // an answer did not come in time
    Busy,              // the line never went quiet while connecting
    NoSync,            // the password was acknowledged, the synchronisation did not follow in time
    InvalidData,       // an answer the exchange does not allow
    NoAck,             // the end of a transfer or a CRC check was not answered with a verdict
    InvalidRevision,   // the revision query's answer is not two digits
    InvalidFlashSize,  // the flash size query's answer is not three bytes
    InvalidBufferSize, // the buffer size query's answer is not two bytes
};

// A failure the protocol detects. The session throws the kind and what it heard; the German message
// (what()) is worded here, from the kind, once for every place that throws it.
class ProtocolError : public Exception
{
  public:
    // hint: what a failed connection heard. byte: the byte that broke the exchange, where one came.
    // received: the answer as read, for an invalid revision.
    explicit ProtocolError(ProtocolFailure kind, ConnectionHint hint = ConnectionHint::None,
                           std::optional<std::uint8_t> byte = std::nullopt, const std::string& received = {});

    ProtocolFailure Kind() const noexcept { return m_kind; }
    ConnectionHint Hint() const noexcept { return m_hint; }
    const std::optional<std::uint8_t>& Byte() const noexcept { return m_byte; }

    // The message of a kind.
    static std::string Text(ProtocolFailure kind, const std::string& received = {});

  private:
    ProtocolFailure m_kind;
    ConnectionHint m_hint;
    std::optional<std::uint8_t> m_byte;
};

} // namespace quarzel
