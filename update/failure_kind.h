#pragma once

namespace quarzel
{

// Why a job did not run to its end, as far as the faces word it differently.
enum class FailureKind
{
    // The checks before a run.
    NoPort,     // no port selected
    NoBaudRate, // advanced mode without a rate
    NoPassword,
    BadPassword, // the password cannot go on the line; the message says why
    BadKey,      // the firmware key does not parse; the message is the parser's
    NoTask,      // neither programming nor verifying
    NoFirmware,
    // The run.
    PortOpen,       // the port would not open or take its settings; the message is the system's
    Connection,     // no bootloader answered, or it did not synchronise
    Configuration,  // the device's revision, signature or sizes do not fit the image
    VerifyRequired, // the package requires a verification the bootloader lacks
    Crc,            // a CRC check did not pass
    Programming,
    Verification,
    Declined,   // the user declined to update an unknown device
    Unexpected, // a failure the steps do not handle themselves
};

} // namespace quarzel
