#include "platform/port_name.h"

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

} // namespace quarzel
