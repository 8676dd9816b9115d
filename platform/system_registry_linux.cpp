/*
 * Builds the Linux registry view from the sysfs root and the port links as they are at creation.
 */
#include "platform/com_port_names.h"
#include "platform/linux_registry_reader.h"
#include "platform/sysfs_root.h"
#include "platform/system_registry.h"

namespace quarzel
{

std::unique_ptr<RegistryReader> CreateSystemRegistryReader()
{
    return std::make_unique<LinuxRegistryReader>(SysfsRoot(), ListComPortLinks());
}

} // namespace quarzel
