/*
 * Builds Windows device paths and compares them as text alone, without asking the system whether
 * the port exists.
 */
#include "platform/port_name.h"

#include <algorithm>
#include <cctype>

namespace quarzel
{

bool PortName::IsDevicePathText(const std::string& text)
{
    return text.find_first_of("/\\") != std::string::npos;
}

std::string PortName::DevicePath() const
{
    return IsCom() ? "\\\\.\\" + Text() : m_path;
}

int PortName::ListedNumber() const
{
    return m_number;
}

std::string PortName::Identity() const
{
    std::string device = DevicePath();
    // Slash style and letter case are both folded, so //./com3 and \\.\COM3 yield one identity.
    std::replace(device.begin(), device.end(), '/', '\\');
    // The unsigned char parameter matters: toupper is undefined for negative char values.
    std::transform(device.begin(), device.end(), device.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return device;
}

} // namespace quarzel
