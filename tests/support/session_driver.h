#pragma once

#include "protocol/protocol_constants.h"
#include "tools/memory_buffer.h"

#include <optional>
#include <string>
#include <system_error>

namespace quarzel::test
{

struct SessionOptions
{
    int BaudRate = DefaultBaudRate;
    bool Invert = false;
    std::string Password = DefaultPassword;
    int Tries = 40;
    bool ToggleDTR = true;
    std::string FirmwareKey;
    FirmwareKeyMode KeyMode = FirmwareKeyMode::None;
};

// What one session did, step by step.
struct SessionReport
{
    // "" when every step succeeded; else the step that failed or answered "no" and its message.
    std::string FailedStep;
    std::string Message;
    // The code when a port failure ended the session.
    std::optional<std::error_code> PortError;
    bool PortOpenAtEnd = false;

    quarzel::WireMode WireMode = WireMode::Unknown;
    int TriesMade = 0;
    bool CrcSupported = false;
    bool VerifySupported = false;
    std::string Revision;
    std::string Signature;
    int FlashSize = 0;
    int BufferSize = 0;
    bool Started = false;
};

// Runs the update sequence the way the update run does (open, connect, probes, queries, CRC,
// program, verify, CRC, start) with the real serial layer and the real session.
class SessionDriver
{
  public:
    static SessionReport Run(const std::string& portName, MemoryBuffer& image, const SessionOptions& options);
};

} // namespace quarzel::test
