/*
 * Gives a hint only for an adapter's configured latency; a failed open gets an empty one here
 * whatever its code.
 */
#include "platform/port_hints.h"

#include "i18n/format.h"
#include "i18n/messages.h"
#include "platform/win32_adapter_latency.h"

namespace quarzel
{

PortAccessHint PortOpenFailureHint(const std::error_code&, const std::string&)
{
    return {};
}

std::string PortLatencyHint(const std::string& portName)
{
    // Windows leaves lowering the timer to the user.
    const int latency = Win32AdapterLatency::ConfiguredMs(portName);
    // A latency equal to the threshold still gives no hint.
    if (latency <= Win32AdapterLatency::HintAboveMs)
        return {};
    return Format(msg::rshintlatency, {portName, latency, portName});
}

} // namespace quarzel
