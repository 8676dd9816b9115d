#pragma once

#include "platform/registry_reader.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quarzel
{

// What a USB device tells about itself.
struct UsbIdentity
{
    std::uint16_t VendorId = 0;
    std::uint16_t ProductId = 0;
    std::string Serial; // empty when the device has no serial number of its own
    std::string Manufacturer;
    std::string Product;

    bool operator==(const UsbIdentity&) const = default;
};

// A port of the serial-port map and, when a USB device provides it, that device's identity.
struct PortIdentity
{
    std::int32_t Number = 0; // n of COM<n>
    std::optional<UsbIdentity> Usb;

    bool operator==(const PortIdentity&) const = default;
};

// For test output.
void PrintTo(const PortIdentity& port, std::ostream* out);

// The ports of the serial-port map, sorted by number, left out by the same rule as the port list.
// USB identities come from the device enumeration below "Enum\USB": the keys
// VID_xxxx&PID_yyyy[&MI_nn]\<instance> whose "Device Parameters\PortName" names the port, with
// "Mfg" and "DeviceDesc" (without that value: "FriendlyName" less its " (COMn)") of the instance key. The
// instance name is the serial number when the device has one ("Capabilities" holds the unique-id bit, or,
// without that value, the name is not one the system made up); an interface of a composite device takes its
// parent's.
std::vector<PortIdentity> ListPortIdentities(RegistryReader& registry);

// "16C0:05E1"
std::string VidPidText(const UsbIdentity& usb);

// The identity in lines for a tooltip: "USB-Gerät 16C0:05E1", then serial number, manufacturer and
// product where known, each with its label.
std::string IdentityDescription(const UsbIdentity& usb);

} // namespace quarzel
