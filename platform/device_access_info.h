#pragma once

#include <string>
#include <vector>

namespace quarzel
{

// What the system tells about a device file: who may open it and who has it open.
class DeviceAccessInfo
{
  public:
    virtual ~DeviceAccessInfo() = default;

    // Name of the group that owns the device file, where its members may read and write it; empty
    // when joining it would not help or it cannot be told.
    virtual std::string GrantingGroup(const std::string& device) const = 0;
    // The other processes that have the device open, each as "name (PID n)"; empty when there are
    // none or the system does not let us see them.
    virtual std::vector<std::string> Holders(const std::string& device) const = 0;
};

} // namespace quarzel
