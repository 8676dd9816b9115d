#pragma once

#include "platform/device_access_info.h"

#include <string>
#include <sys/types.h>

namespace quarzel
{

// DeviceAccessInfo from the group file and the open files listed under /proc/<pid>/fd.
class ProcDeviceAccessInfo final : public DeviceAccessInfo
{
  public:
    // procRoot and groupFile: "/proc" and "/etc/group" on a real machine; self: the process left out
    // of the holders (-1: this one).
    explicit ProcDeviceAccessInfo(std::string procRoot = "/proc", std::string groupFile = "/etc/group",
                                  pid_t self = -1);

    std::string GrantingGroup(const std::string& device) const override;
    std::vector<std::string> Holders(const std::string& device) const override;

  private:
    std::string m_procRoot;
    std::string m_groupFile;
    pid_t m_self;
};

} // namespace quarzel
