#pragma once

#include <string>

namespace quarzel
{

// What a failed connection most likely had against it, as the port (opening) or the line (what
// came back) tells; each class has its hint text.
enum class ConnectionHint
{
    None,             // nothing to add
    Silent,           // nothing at all came back
    EchoOnly,         // only the echo of our own bytes: a one-wire line, no bootloader answering
    Complement,       // the bit-complement of our own bytes: a one-wire line that inverts
    Steady,           // other bytes in most attempts: a running application or a wrong baud rate
    Sporadic,         // other bytes now and then
    Busy,             // bytes without a pause for longer than an attempt listens
    NoSync,           // the acknowledgement came, the synchronisation did not
    ConnectionLost,   // the device vanished during the run
    PermissionDenied, // opening the port was refused
    PortHeld,         // another process holds the port
};

// A short fixed name per class ("silent", "complement", ...), for machine-readable output.
std::string ConnectionHintName(ConnectionHint hint);

} // namespace quarzel
