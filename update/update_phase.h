#pragma once

namespace quarzel
{

// The steps of a run, as far as the faces care.
enum class UpdatePhase
{
    Checking,    // the checks before a run; no PhaseStarted announces it
    Opening,     // opening and configuring the port
    Connecting,  // the notices and the connection attempts
    Configuring, // capabilities, revision, signature, sizes, CRC check
    Programming,
    Verifying,
    Finishing, // the CRC check after the transfer, the start of the new firmware
    Ending,    // the port is released; the result follows
};

} // namespace quarzel
