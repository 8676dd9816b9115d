#pragma once

#include "platform/connection_hint.h"
#include "platform/device_access_info.h"

#include <string>
#include <system_error>

namespace quarzel
{

// The hint for a port that would not open.
struct PortAccessHint
{
    ConnectionHint Class = ConnectionHint::None;
    std::string Text; // empty: nothing to add
};

// code: the port's error code after the failed open (errno values or SerialErrc on POSIX).
// Permission denied names the group to join; a busy port names the processes that hold it. Nothing
// where the system does not tell.
PortAccessHint PortAccessHintFor(const std::error_code& code, const std::string& device,
                                 const DeviceAccessInfo& info);

} // namespace quarzel
