/*
 * Maps a port name, kept as a COM number or as a device path, to a path, a number for lists and a
 * comparable identity. Identity builds on DevicePath and asks the file system, so different names
 * of one device give the same string.
 */
#include "platform/port_name.h"

#include "platform/com_port_names.h"

#include <filesystem>
#include <sys/stat.h>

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

std::string PortName::Identity() const
{
    const std::string device = DevicePath();
    if (device.empty())
        return Text();
    struct stat info = {};
    if (::stat(device.c_str(), &info) == 0)
    {
        // Two nodes or links with one device number reach the same device, so the inode does not
        // count here.
        if (S_ISCHR(info.st_mode))
            return "char:" + std::to_string(static_cast<unsigned long long>(info.st_rdev));
        return "file:" + std::to_string(static_cast<unsigned long long>(info.st_dev)) + ":" +
               std::to_string(static_cast<unsigned long long>(info.st_ino));
    }
    // Without a device to stat only the spelling is evened out: /dev/../dev/x becomes /dev/x,
    // links stay unresolved.
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(device, ec);
    return "path:" + (ec ? std::filesystem::path(device) : absolute).lexically_normal().string();
}

} // namespace quarzel
