/*
 * Resolves the port name to a device path and asks the running system about that device.
 */
#include "platform/port_hints.h"

#include "platform/port_name.h"
#include "platform/proc_device_access_info.h"

namespace quarzel
{

PortAccessHint PortOpenFailureHint(const std::error_code& code, const std::string& portName)
{
    const auto name = PortName::Parse(portName);
    const std::string device = name ? name->DevicePath() : std::string();
    // Covers both a name that does not parse and a COM number that maps to no device.
    if (device.empty())
        return {};
    const ProcDeviceAccessInfo system;
    return PortAccessHintFor(code, device, system);
}

std::string PortLatencyHint(const std::string&)
{
    return {};
}

} // namespace quarzel
