/*
 * Matches a package's USB device against the given ports, reporting an Exception from the selector
 * as Malformed; an empty Port alone means no match.
 */
#include "application/package_port_choice.h"

#include "i18n/exception.h"
#include "tools/usb_port_selector.h"

namespace quarzel
{

PackagePortChoice PackagePortChoice::Of(const std::string& usbDevice, const std::vector<PortRecord>& ports)
{
    PackagePortChoice choice;
    try
    {
        choice.Port = UsbPortSelector("usb:" + usbDevice).FirstMatch(ports);
    }
    catch (const Exception&)
    {
        choice.Malformed = true;
    }
    return choice;
}

} // namespace quarzel
