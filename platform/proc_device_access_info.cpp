/*
 * Tells which group may use a device and which processes have it open, reading the group file and
 * the process tree directly. Both answers start from stat() on the device: its mode and group id
 * lead to a group name, its device number to the holders. Nothing is cached, and a device that
 * cannot be examined gives an empty answer.
 */
#include "platform/proc_device_access_info.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quarzel
{
namespace fs = std::filesystem;

ProcDeviceAccessInfo::ProcDeviceAccessInfo(std::string procRoot, std::string groupFile, pid_t self)
    : m_procRoot(std::move(procRoot)), m_groupFile(std::move(groupFile)), m_self(self < 0 ? getpid() : self)
{
}

std::string ProcDeviceAccessInfo::GrantingGroup(const std::string& device) const
{
    struct stat info
    {
    };
    // Both group bits are required: mode 0660 passes, 0640 does not, since membership would then
    // not allow writing.
    if (stat(device.c_str(), &info) != 0 || (info.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP))
        return {};
    // The group file itself: the statically linked command line has no name service to ask, and the
    // groups that own serial devices are local ones.
    std::ifstream groups(m_groupFile);
    std::string line;
    while (std::getline(groups, line))
    {
        // name:password:gid:members
        const auto first = line.find(':');
        // A missing colon is passed on as npos; npos + 1 would wrap to 0 and search the line from
        // its start again.
        const auto second = first == std::string::npos ? first : line.find(':', first + 1);
        const auto third = second == std::string::npos ? second : line.find(':', second + 1);
        if (third == std::string::npos)
            continue;
        // For "dialout:x:20:" the colons are at 7, 9 and 12, so this takes 2 characters from
        // position 10: "20".
        const std::string gid = line.substr(second + 1, third - second - 1);
        if (!gid.empty() && gid == std::to_string(info.st_gid))
            return line.substr(0, first);
    }
    return {};
}

std::vector<std::string> ProcDeviceAccessInfo::Holders(const std::string& device) const
{
    std::vector<std::string> holders;
    struct stat target
    {
    };
    if (stat(device.c_str(), &target) != 0 || !S_ISCHR(target.st_mode))
        return holders;
    std::error_code ec;
    for (fs::directory_iterator process(m_procRoot, ec), end; !ec && process != end; process.increment(ec))
    {
        const std::string pid = process->path().filename().string();
        if (pid.empty() ||
            !std::all_of(pid.begin(), pid.end(), [](unsigned char c) { return std::isdigit(c); }))
            continue;
        if (std::stol(pid) == m_self)
            continue;
        // Other users' processes are closed to us unless we are root: they are simply not listed.
        std::error_code fdError;
        bool holds = false;
        for (fs::directory_iterator fd(process->path() / "fd", fdError), fdEnd; !fdError && fd != fdEnd;
             fd.increment(fdError))
        {
            struct stat open
            {
            };
            // stat() follows the descriptor's link to the open file. Comparing device numbers
            // instead of paths also finds a holder that opened the device through another name or
            // a symbolic link.
            if (stat(fd->path().c_str(), &open) == 0 && S_ISCHR(open.st_mode) &&
                open.st_rdev == target.st_rdev)
            {
                holds = true;
                break;
            }
        }
        if (!holds)
            continue;
        std::string name;
        std::ifstream comm(process->path() / "comm");
        std::getline(comm, name);
        holders.push_back((name.empty() ? std::string("?") : name) + " (PID " + pid + ")");
    }
    return holders;
}

} // namespace quarzel
