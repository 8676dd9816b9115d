#pragma once

#include "platform/port_catalogue.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quarzel
{

// A port named by the USB device behind it: "usb:VID:PID" or "usb:VID:PID:SERIAL", VID and PID in
// hexadecimal (one to four digits); letters in any case, the serial number compared without regard
// to case as Windows keeps it upper case in its device tree.
class UsbPortSelector
{
  public:
    // Whether value names a port by USB identity (begins with "usb:" in any case).
    static bool IsUsbIdentity(const std::string& value);

    // Throws Exception (rserrportusbformat) when value is not of the form above.
    explicit UsbPortSelector(const std::string& value);

    bool Matches(const UsbIdentity& usb) const;
    // The COM number of the first port, in the order given, whose device matches; none when none does.
    std::optional<std::int32_t> FirstMatch(const std::vector<PortRecord>& ports) const;

    // The name ("COM<n>") of the one port whose device matches. Throws Exception: rserrportusbnone
    // when no port matches, rserrportusbambiguous (listing the ports) when several do.
    std::string Resolve(const std::vector<PortRecord>& ports) const;

    const std::string& Text() const { return m_text; }

  private:
    std::string m_text;
    std::uint16_t m_vendorId = 0;
    std::uint16_t m_productId = 0;
    std::optional<std::string> m_serial;
};

// A device as a package's UsbDevice key holds it: "VID:PID", with ":SERIAL" when withSerial and
// the device has a serial number ("usb:" before it gives a selector).
std::string UsbDeviceText(const UsbIdentity& usb, bool withSerial);

// A --port value as the update opens it: a USB identity is resolved against the ports listPorts
// gives (called only then), anything else is returned unchanged. Throws as UsbPortSelector does.
std::string ResolvePortValue(const std::string& value,
                             const std::function<std::vector<PortRecord>()>& listPorts);

} // namespace quarzel
