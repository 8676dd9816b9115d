#pragma once

#include "platform/port_catalogue.h"
#include "platform/registry_reader.h"

#include <string>
#include <vector>

namespace quarzel
{

// The serial ports of a Windows registry, sorted by number (stable): one per value of the
// serial-port map "HARDWARE\DEVICEMAP\SERIALCOMM" whose data names a COM<n> (PortName::FromMapValue).
// The description is the "FriendlyName" of the device in "SYSTEM\CurrentControlSet\Enum" whose
// "Device Parameters\PortName" is the map's data (FindFriendlyName). USB identities come from the
// keys below "Enum\USB": VID_xxxx&PID_yyyy[&MI_nn]\<instance> with "Mfg" and "DeviceDesc" (without
// that value: "FriendlyName" less its " (COMn)") of the instance key. The instance name is the serial
// number when the device has one ("Capabilities" holds the unique-id bit, or, without that value,
// the name is not one the system made up); an interface of a composite device takes its parent's.
// A map value that is not text throws Exception. Written over the reader interface, so it builds and
// is tested on every platform; on Windows ListPorts() runs it over the real registry.
std::vector<PortRecord> ListRegistryPorts(RegistryReader& registry);

// Depth-first search below keyPath (ends with "\") for the device whose "PortName" is portName: its
// friendly name, followed by " - (<enumerator>)" when it lies below one; "" when none is found.
std::string FindFriendlyName(RegistryReader& registry, const std::string& keyPath,
                             const std::string& portName);

} // namespace quarzel
