#pragma once

#include "protocol/protocol_constants.h"

#include <cstdint>
#include <string>

namespace quarzel
{

// The options of one update run, a snapshot of the window's controls.
struct UpdateSettings
{
    bool ProgramWrite = true;
    bool ProgramVerify = true;
    bool ProgramStart = true;
    bool ShowMessages = true;
    bool ReloadFile = true;
    bool DetectOneWire = DefaultDetectOneWire;
    bool ToggleDTR = DefaultToggleDTR;
    std::int32_t ConnectTries = DefaultConnectTries;
    std::int32_t BaudRate = DefaultBaudRate;
    bool InvertCom = false;
    quarzel::FirmwareKeyMode FirmwareKeyMode = FirmwareKeyMode::None;
    std::int32_t ComPort = 0;
    std::string FirmwareKey; // raw bytes
    bool SaveLog = true;
};

} // namespace quarzel
