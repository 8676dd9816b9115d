/*
 * Turns a hint class into its fixed output name through one stateless switch.
 */
#include "platform/connection_hint.h"

namespace quarzel
{

std::string ConnectionHintName(ConnectionHint hint)
{
    switch (hint)
    {
    case ConnectionHint::None:
        return "none";
    case ConnectionHint::Silent:
        return "silent";
    case ConnectionHint::EchoOnly:
        return "echo-only";
    case ConnectionHint::Complement:
        return "complement";
    case ConnectionHint::Steady:
        return "steady";
    case ConnectionHint::Sporadic:
        return "sporadic";
    case ConnectionHint::Busy:
        return "busy";
    case ConnectionHint::NoSync:
        return "no-sync";
    case ConnectionHint::ConnectionLost:
        return "connection-lost";
    case ConnectionHint::PermissionDenied:
        return "permission-denied";
    case ConnectionHint::PortHeld:
        return "port-held";
    }
    // Reached only by a value that matches no enumerator, such as one cast from an integer; the
    // switch has no default label, so compilers that check enum switches can report an unhandled
    // class.
    return "none";
}

} // namespace quarzel
