/*
 * Translates between faults and their option names, using one table for both directions.
 */
#include "sim/device_fault.h"

#include <utility>

namespace quarzel::sim
{
namespace
{
// A fault without a row here cannot be parsed and is named "none".
const std::pair<DeviceFault, const char*> Names[] = {
    {DeviceFault::None, "none"},
    {DeviceFault::Silence, "silence"},
    {DeviceFault::Garbage, "garbage"},
    {DeviceFault::Refuse, "refuse"},
    {DeviceFault::WrongVerdict, "wrong-verdict"},
    {DeviceFault::CrcMismatch, "crc-mismatch"},
    {DeviceFault::Busy, "busy"},
    {DeviceFault::HangUp, "hangup"},
    {DeviceFault::WrongBaud, "wrong-baud"},
};
} // namespace

// The match is exact, case included; an unknown name gives nullopt, which differs from None, the
// result for "none".
std::optional<DeviceFault> ParseDeviceFault(const std::string& name)
{
    for (const auto& [fault, text] : Names)
        if (name == text)
            return fault;
    return std::nullopt;
}

std::string DeviceFaultName(DeviceFault fault)
{
    for (const auto& [value, text] : Names)
        if (value == fault)
            return text;
    return "none";
}

} // namespace quarzel::sim
