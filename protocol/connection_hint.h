#pragma once

#include <string>

namespace quarzel
{

// What a failed connection most likely had against it; each class has its hint text.
enum TConnectionHint
{
    chNone,             // nothing to add
    chSilent,           // nothing at all came back
    chEchoOnly,         // only the echo of our own bytes: a one-wire line, no bootloader answering
    chComplement,       // the bit-complement of our own bytes: a one-wire line that inverts
    chSteady,           // other bytes in most attempts: a running application or a wrong baud rate
    chSporadic,         // other bytes now and then
    chBusy,             // bytes without a pause for longer than an attempt listens
    chNoSync,           // the acknowledgement came, the synchronisation did not
    chConnectionLost,   // the device vanished during the run
    chPermissionDenied, // opening the port was refused
    chPortHeld,         // another process holds the port
};

// A short fixed name per class ("silent", "complement", ...), for machine-readable output.
std::string ConnectionHintName(TConnectionHint hint);

} // namespace quarzel
