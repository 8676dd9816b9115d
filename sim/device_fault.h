#pragma once

#include <optional>
#include <string>

namespace quarzel::sim
{

// Faults the simulated device can show.
enum class DeviceFault
{
    None,
    Silence,      // from block N on the device says nothing more
    Garbage,      // block N is answered with noise instead of $A9
    Refuse,       // block N is answered with $AB instead of $A9
    WrongVerdict, // transfers end with a byte that is neither $AA nor $AB
    CrcMismatch,  // the device miscounts during programming, so the next CRC check fails
    Busy,         // continuous noise on the line; the device never answers
    HangUp,       // the line is dropped when block N is complete
    WrongBaud,    // the device runs at another rate: it hears only garbage, and what it says arrives garbled
};

std::optional<DeviceFault> ParseDeviceFault(const std::string& name);
std::string DeviceFaultName(DeviceFault fault);

} // namespace quarzel::sim
