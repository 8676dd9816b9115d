#pragma once

#include "platform/port_access_hint.h"

#include <string>
#include <system_error>

namespace quarzel
{

// What the system tells about a port that would not open: the group that grants access, the
// processes that hold it. portName: "COM<n>" or a device path; code: the port's error code after
// the failed open. Nothing where the system does not tell (Windows).
PortAccessHint PortOpenFailureHint(const std::error_code& code, const std::string& portName);

// The hint for an adapter whose latency timer slows every acknowledgement down; empty when there is
// nothing to say (Linux lowers the timer itself when the port opens).
std::string PortLatencyHint(const std::string& portName);

} // namespace quarzel
