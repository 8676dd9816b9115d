/*
 * Turns the error code of a failed open into a hint class with its text, asking the
 * DeviceAccessInfo passed in only for the fact that code calls for. When it has no answer the
 * result is the default hint, so a class other than None comes with a text built from real facts.
 */
#include "platform/port_access_hint.h"

#include "i18n/format.h"
#include "i18n/messages.h"
#include "platform/serial_error.h"

namespace quarzel
{

PortAccessHint PortAccessHintFor(const std::error_code& code, const std::string& device,
                                 const DeviceAccessInfo& info)
{
    if (code == std::errc::permission_denied || code == std::errc::operation_not_permitted)
    {
        const std::string group = info.GrantingGroup(device);
        // Joining root's group is no remedy anyone should be told to apply.
        if (group.empty() || group == "root")
            return {};
        return {ConnectionHint::PermissionDenied, Format(msg::rshintpermission, {device, group, group})};
    }
    if (code == SerialErrc::Busy || code == std::errc::device_or_resource_busy)
    {
        std::string list;
        // The separator goes before each holder but the first: "a (PID 1), b (PID 2)".
        for (const std::string& holder : info.Holders(device))
            list += (list.empty() ? "" : ", ") + holder;
        if (list.empty())
            return {};
        return {ConnectionHint::PortHeld, Format(msg::rshintheldby, {device, list})};
    }
    return {};
}

} // namespace quarzel
