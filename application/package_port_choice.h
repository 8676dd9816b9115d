#pragma once

#include "platform/port_catalogue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarzel
{

// The port a package selects by its USB device ("VID:PID[:SERIAL]" of [PaketMode] UsbDevice): the
// first of the ports (in their order) that the device provides. The window and the command line
// choose alike; only the command line says when the value names no device.
struct PackagePortChoice
{
    bool Malformed = false;           // the value is no VID:PID[:SERIAL]
    std::optional<std::int32_t> Port; // none: malformed, or the device is not among the ports

    static PackagePortChoice Of(const std::string& usbDevice, const std::vector<PortRecord>& ports);
};

} // namespace quarzel
