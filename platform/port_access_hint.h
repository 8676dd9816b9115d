#pragma once

#include "platform/device_access_info.h"
#include "protocol/connection_hint.h"

#include <string>

namespace quarzel
{

// The hint for a port that would not open.
struct PortAccessHint
{
    TConnectionHint Class = chNone;
    std::string Text; // empty: nothing to add
};

// code: the port's error code after the failed open (errno values or serial_error codes on POSIX).
// Permission denied names the group to join; a busy port names the processes that hold it. Nothing
// where the system does not tell.
PortAccessHint PortAccessHintFor(int code, const std::string& device, const DeviceAccessInfo& info);

} // namespace quarzel
