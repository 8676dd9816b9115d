/*
 * Turns a failure kind into catalogue text while the exception is being constructed. The kind
 * picks the message; the hint and the offending byte are only stored for whoever catches the
 * error.
 */
#include "protocol/protocol_error.h"

#include "i18n/catalogue.h"
#include "i18n/format.h"
#include "i18n/messages.h"

namespace quarzel
{
namespace
{

const std::string& T(MessageId id)
{
    return i18n::Text(id);
}

} // namespace

// Text is static because it runs before the base class and the members exist.
ProtocolError::ProtocolError(ProtocolFailure kind, ConnectionHint hint, std::optional<std::uint8_t> byte,
                             const std::string& received)
    : Exception(Text(kind, received)), m_kind(kind), m_hint(hint), m_byte(byte)
{
}

std::string ProtocolError::Text(ProtocolFailure kind, const std::string& received)
{
    const std::string br(LineBreak);
    switch (kind)
    {
    case ProtocolFailure::PasswordEmpty:
        return T(msg::rserrpasswordempty);
    case ProtocolFailure::PasswordPolicy:
        return T(msg::rserrpasswordpolicy);
    case ProtocolFailure::Timeout:
        return T(msg::rstimeout);
    case ProtocolFailure::Busy:
        // The time-out message comes first, with the busy explanation on a line of its own.
        return T(msg::rstimeout) + br + T(msg::rserrbusy);
    case ProtocolFailure::NoSync:
        return T(msg::rserrtimeoutsync);
    case ProtocolFailure::InvalidData:
        return T(msg::rserrrxinvalid);
    case ProtocolFailure::NoAck:
        return T(msg::rserrnoack);
    case ProtocolFailure::InvalidRevision:
        // The format is joined before filling, so the arguments must follow its order: the field's
        // name, then the answer as received, in quotes.
        return Format(T(msg::rserrinvalidrecord) + br + "\"%s\"", {T(msg::rsrevision), received});
    case ProtocolFailure::InvalidFlashSize:
        return Format(msg::rserrinvalidrecord, {T(msg::rsflashsize)});
    case ProtocolFailure::InvalidBufferSize:
        return Format(msg::rserrinvalidrecord, {T(msg::rstxbuffersize)});
    }
    // A kind outside the cases reads like InvalidData.
    return T(msg::rserrrxinvalid);
}

} // namespace quarzel
