/*
 * Maps each hint value to its fixed text in a single switch; a new enumerator needs its own case
 * here, or it falls through to "none".
 */
#include "protocol/connection_hint.h"

namespace quarzel
{

std::string ConnectionHintName(TConnectionHint hint)
{
    switch (hint)
    {
    case chNone:
        return "none";
    case chSilent:
        return "silent";
    case chEchoOnly:
        return "echo-only";
    case chComplement:
        return "complement";
    case chSteady:
        return "steady";
    case chSporadic:
        return "sporadic";
    case chBusy:
        return "busy";
    case chNoSync:
        return "no-sync";
    case chConnectionLost:
        return "connection-lost";
    case chPermissionDenied:
        return "permission-denied";
    case chPortHeld:
        return "port-held";
    }
    // Reached only by a value that matches no case, which then reads the same as chNone.
    return "none";
}

} // namespace quarzel
