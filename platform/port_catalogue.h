#pragma once

#include "platform/usb_identity.h"

#include <optional>
#include <string>
#include <vector>

namespace quarzel
{

// One serial port of the machine.
struct PortRecord
{
    std::string name;        // "COM<n>"
    std::string device;      // the device behind it ("/dev/ttyUSB0", "\\.\COM5")
    std::string description; // what the port list shows after the name; may be empty
    std::optional<UsbIdentity> usb;

    bool operator==(const PortRecord&) const = default;
};

// The machine's serial ports, sorted by number: on Windows from the registry's serial-port map and
// device tree, elsewhere from sysfs ($QUARZEL_SYSFS_ROOT) and the port folder's COM<n> links.
// Throws Exception when the system's list cannot be read as a whole.
std::vector<PortRecord> ListPorts();

} // namespace quarzel
