#pragma once

#include "platform/serial_port.h"
#include "protocol/protocol_constants.h"

#include <string>

namespace quarzel
{

// What a bootloader session runs with, fixed for the session's life. The port is borrowed and must
// outlive the session.
struct SessionSettings
{
    SerialPort* Port = nullptr;
    std::string Password = DefaultPassword;
    // The key's bytes, sent before the password as KeyMode says.
    std::string FirmwareKey;
    FirmwareKeyMode KeyMode = FirmwareKeyMode::None;
    bool ToggleDTR = false;
    bool InvertCom = false;
};

} // namespace quarzel
