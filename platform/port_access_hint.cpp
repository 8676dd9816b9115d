#include "platform/port_access_hint.h"

#include "i18n/format.h"
#include "i18n/messages.h"
#include "platform/serial_error.h"

#include <cerrno>

namespace quarzel
{

PortAccessHint PortAccessHintFor(int code, const std::string& device, const DeviceAccessInfo& info)
{
    if (code == EACCES || code == EPERM)
    {
        const std::string group = info.GrantingGroup(device);
        // Joining root's group is no remedy anyone should be told to apply.
        if (group.empty() || group == "root")
            return {};
        return {chPermissionDenied, Format(msg::rshintpermission, {device, group, group})};
    }
    if (code == serial_error::Busy || code == EBUSY)
    {
        std::string list;
        for (const std::string& holder : info.Holders(device))
            list += (list.empty() ? "" : ", ") + holder;
        if (list.empty())
            return {};
        return {chPortHeld, Format(msg::rshintheldby, {device, list})};
    }
    return {};
}

} // namespace quarzel
