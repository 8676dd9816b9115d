#pragma once

#include "platform/com_port_names.h"
#include "platform/memory_registry_reader.h"
#include "platform/registry_reader.h"

#include <string>
#include <vector>

namespace quarzel
{

// A read-only view of the machine's serial ports, shaped like the Windows serial-port map
// ("HARDWARE\DEVICEMAP\SERIALCOMM": one value per port, named by its device, data "COM<n>") and
// device tree ("SYSTEM\CurrentControlSet\Enum": USB devices under USB\VID_xxxx&PID_yyyy\<serial>
// with the product name as "FriendlyName" and "Device Parameters\PortName"; other devices under
// their bus, e.g. PNP\00:05\ttyS0; linked devices without a sysfs entry under ROOT\PORTS\<nnnn>),
// so the port list runs unchanged. Built once, from sysfs and the COM<n> links.
class LinuxRegistryReader : public RegistryReader
{
  public:
    // sysfsRoot: "/sys" on a real machine. links: the port folder's COM<n> links (ListComPortLinks()).
    LinuxRegistryReader(const std::string& sysfsRoot, const std::vector<ComPortLink>& links);

    std::unique_ptr<RegistryKey> OpenKeyReadOnly(const std::string& path) override;

  private:
    MemoryRegistryReader m_view;
};

} // namespace quarzel
