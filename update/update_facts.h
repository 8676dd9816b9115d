#pragma once

#include "platform/connection_hint.h"
#include "protocol/protocol_constants.h"

#include <cstdint>
#include <string>

namespace quarzel
{

// What one run learned about the device and the line, for reports beyond the status list.
struct UpdateFacts
{
    bool Connected = false;                         // the bootloader answered the password
    quarzel::WireMode WireMode = WireMode::Unknown; // the line the connection found
    int Attempts = 0;                               // connection attempts made
    std::string Signature;                          // as the status line shows it ("1E 95 0F")
    std::string Device;                             // the chip's name from the signature table
    std::int32_t BytesWritten = 0;                  // image bytes the device acknowledged while programming
    ConnectionHint Hint = ConnectionHint::None;     // the class of the "Hinweis" added to a failure
    bool PortOpened = false;                        // the port opened and took its settings
    bool PortMissing = false;                       // opening failed: no such device (anymore)
    // The steps that ran to their end: a run can succeed with some of them switched off or not
    // supported by the bootloader, and a factory script must be able to tell.
    bool ProgrammingBegan = false; // the transfer began: the device's flash may have changed
    bool Programmed = false;       // the whole image was written and acknowledged
    bool Verified = false;         // the device compared the whole image and found it equal
    bool CrcChecked = false;       // the CRC check after programming passed
    bool Started = false;          // the device accepted the start command
};

} // namespace quarzel
