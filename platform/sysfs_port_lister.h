#pragma once

#include "platform/com_port_names.h"
#include "platform/port_catalogue.h"

#include <string>
#include <vector>

namespace quarzel
{

// The serial ports of a Linux machine, sorted by number: every tty in sysfsRoot/class/tty with a
// device behind it (not an empty UART slot) that has a COM<n> by a link in links or by the fixed
// rule, and every linked device that sysfs does not know (a pseudo-terminal). A link gives its device
// its number and takes that number from the rule. The description is the USB product, else the device
// node, followed by " - (<bus>)" ("USB", the sysfs subsystem, "SERIAL" without one, "ROOT" for a
// linked device outside sysfs), as the window has always listed ports.
// sysfsRoot: "/sys" on a real machine. links: the port folder's COM<n> links (ListComPortLinks()).
std::vector<PortRecord> ListSysfsPorts(const std::string& sysfsRoot, const std::vector<ComPortLink>& links);

} // namespace quarzel
