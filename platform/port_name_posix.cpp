#include "platform/port_name.h"

#include "platform/com_port_names.h"

namespace quarzel
{

bool PortName::IsDevicePathText(const std::string& text)
{
    return text.find('/') != std::string::npos;
}

std::string PortName::DevicePath() const
{
    return IsCom() ? ComPortDevice(m_number) : m_path;
}

int PortName::ListedNumber() const
{
    return IsCom() ? m_number : ComNumberOfDevice(m_path);
}

} // namespace quarzel
