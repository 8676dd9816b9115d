#pragma once

#include <string>

// windows.h stays out of the header: its macros rename our MessageBox and ConfigurePort.
struct HKEY__;

namespace quarzel
{

// The latency timer a USB serial adapter's driver is configured with on Windows: the "LatencyTimer"
// value beside "PortName" in the device's "Device Parameters" key of the device enumeration
// (<enumerator>\<device>\<instance>\Device Parameters). Read only; lowering it is the user's choice.
class Win32AdapterLatency
{
  public:
    // Longer than this and each acknowledgement costs noticeably more than its line time.
    static constexpr int HintAboveMs = 4;

    // The timer in ms of the adapter behind portName ("COM5"); -1 when none of the devices says.
    static int ConfiguredMs(const std::string& portName);
    // The same below another enumeration root (tests; the system's is HKEY_LOCAL_MACHINE with
    // "SYSTEM\CurrentControlSet\Enum").
    static int ConfiguredMs(const std::string& portName, HKEY__* root, const std::string& enumPath);
};

} // namespace quarzel
