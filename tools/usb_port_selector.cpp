/*
 * Turns a port value that names a USB device into a selector and finds the matching port in a
 * list. The constructor either leaves a fully parsed selector or throws, so the matching methods
 * need no validity checks of their own. ResolvePortValue passes plain names through and hands a
 * USB identity to Resolve, which insists on exactly one match, while FirstMatch settles for the
 * first match that has a port number.
 */
#include "tools/usb_port_selector.h"

#include "i18n/exception.h"
#include "i18n/format.h"
#include "i18n/messages.h"
#include "tools/port_identity.h"
#include "tools/port_lists.h"

#include <algorithm>
#include <cctype>

namespace quarzel
{
namespace
{

std::string Upper(std::string text)
{
    // The unsigned char parameter matters: toupper is undefined for the negative values a plain
    // char can hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// One to four hex digits.
std::optional<std::uint16_t> ParseHex(const std::string& text)
{
    // At most four digits keep the value within 16 bits, so the final cast loses nothing.
    if (text.empty() || text.size() > 4)
        return std::nullopt;
    unsigned value = 0;
    for (unsigned char c : text)
    {
        if (!std::isxdigit(c))
            return std::nullopt;
        const unsigned char u = static_cast<unsigned char>(std::toupper(c));
        // "1a" gives 1, then 1 * 16 + 10 = 26.
        value = value * 16 + (u <= '9' ? u - '0' : u - 'A' + 10);
    }
    return static_cast<std::uint16_t>(value);
}

} // namespace

bool UsbPortSelector::IsUsbIdentity(const std::string& value)
{
    return Upper(value.substr(0, 4)) == "USB:";
}

UsbPortSelector::UsbPortSelector(const std::string& value) : m_text(value)
{
    const auto fail = [&] { return Exception(Format(msg::rserrportusbformat, {value})); };
    // Must come before substr(4), which throws std::out_of_range for a value shorter than four
    // characters.
    if (!IsUsbIdentity(value))
        throw fail();
    const std::string rest = value.substr(4);
    const auto colon1 = rest.find(':');
    if (colon1 == std::string::npos)
        throw fail();
    // In "usb:0403:6001:A:B" the VID is "0403", the PID "6001" and the serial number "A:B".
    // Without a second colon the PID runs to the end.
    const auto colon2 = rest.find(':', colon1 + 1);
    const auto vid = ParseHex(rest.substr(0, colon1));
    const auto pid = ParseHex(
        rest.substr(colon1 + 1, colon2 == std::string::npos ? std::string::npos : colon2 - colon1 - 1));
    if (!vid || !pid)
        throw fail();
    m_vendorId = *vid;
    m_productId = *pid;
    if (colon2 != std::string::npos)
    {
        // The serial number is the rest, colons included; an empty one would match any device.
        m_serial = rest.substr(colon2 + 1);
        if (m_serial->empty())
            throw fail();
    }
}

bool UsbPortSelector::Matches(const UsbIdentity& usb) const
{
    // A selector without a serial number matches every device with its VID and PID.
    return usb.VendorId == m_vendorId && usb.ProductId == m_productId &&
           (!m_serial || Upper(*m_serial) == Upper(usb.Serial));
}

std::optional<std::int32_t> UsbPortSelector::FirstMatch(const std::vector<PortRecord>& ports) const
{
    // A matching port without a positive number is passed over and the search goes on.
    for (const auto& port : ports)
        if (port.usb && Matches(*port.usb) && PortNumber(port) > 0)
            return PortNumber(port);
    return std::nullopt;
}

std::string UsbPortSelector::Resolve(const std::vector<PortRecord>& ports) const
{
    std::vector<const PortRecord*> found;
    for (const auto& port : ports)
        if (port.usb && Matches(*port.usb))
            found.push_back(&port);
    if (found.empty())
        throw Exception(Format(msg::rserrportusbnone, {m_text}));
    // Happens, for instance, when two adapters share VID and PID and the selector has no serial
    // number; the list shows the serial numbers that tell them apart.
    if (found.size() > 1)
    {
        std::string list;
        for (const PortRecord* port : found)
        {
            if (!list.empty())
                list += ", ";
            list += port->name + " (" + VidPidText(*port->usb);
            if (!port->usb->Serial.empty())
                list += ", " + port->usb->Serial;
            list += ")";
        }
        throw Exception(Format(msg::rserrportusbambiguous, {m_text, list}));
    }
    return found.front()->name;
}

std::string UsbDeviceText(const UsbIdentity& usb, bool withSerial)
{
    return withSerial && !usb.Serial.empty() ? VidPidText(usb) + ":" + usb.Serial : VidPidText(usb);
}

std::string ResolvePortValue(const std::string& value,
                             const std::function<std::vector<PortRecord>()>& listPorts)
{
    if (!UsbPortSelector::IsUsbIdentity(value))
        return value;
    // Built before listPorts is called, so a malformed identity throws without listing the ports.
    const UsbPortSelector selector(value);
    return selector.Resolve(listPorts());
}

} // namespace quarzel
