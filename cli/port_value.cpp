#include "cli/port_value.h"

#include "cli/option_checks.h"
#include "i18n/exception.h"
#include "platform/system_registry.h"
#include "tools/port_lists.h"
#include "tools/usb_port_selector.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>

#ifndef _WIN32
#include "platform/com_port_names.h"
#endif

namespace quarzel::cli
{
namespace
{

bool IsComName(const std::string& name, int& number)
{
    if (name.size() < 4)
        return false;
    std::string prefix = name.substr(0, 3);
    std::transform(prefix.begin(), prefix.end(), prefix.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    if (prefix != "COM" ||
        !std::all_of(name.begin() + 3, name.end(), [](unsigned char c) { return std::isdigit(c); }))
        return false;
    number = ParsePortNumber("COM" + name.substr(3));
    return number > 0 && number <= 255;
}

bool IsDevicePath(const std::string& name)
{
#ifdef _WIN32
    return name.find_first_of("/\\") != std::string::npos;
#else
    return name.find('/') != std::string::npos;
#endif
}

// The COM number a device path is known by, for the status line; 0 if none.
int ComNumberOfDevice(const std::string& path)
{
#ifdef _WIN32
    (void)path;
    return 0;
#else
    std::error_code ec;
    const auto canonical = std::filesystem::weakly_canonical(path, ec);
    for (const auto& link : ListComPortLinks())
    {
        std::error_code linkError;
        if (link.IsPort && std::filesystem::equivalent(link.Target, canonical, linkError))
            return link.Number;
    }
    const int rule = FixedRuleComNumber(path);
    // The rule names the device only when no link has taken its number.
    return rule > 0 && ResolvePortName("COM" + std::to_string(rule)) == path ? rule : 0;
#endif
}

} // namespace

std::string ResolvePortValue(const std::string& value)
{
    // A USB identity names the port its device provides now.
    std::string port;
    try
    {
        port = quarzel::ResolvePortValue(value, [] { return CreateSystemRegistryReader(); });
    }
    catch (const Exception& e)
    {
        throw CLI::ValidationError("--port", e.what());
    }
    int number = 0;
    if (!IsComName(port, number) && !IsDevicePath(port))
        throw CLI::ValidationError("--port", BadPortName(port));
    return port;
}

PortTarget PortTargetOf(const std::string& portName)
{
    int number = 0;
    if (IsComName(portName, number))
        return {number, {}};
    if (!IsDevicePath(portName))
        throw CLI::ValidationError("--port", BadPortName(portName));
    const int known = ComNumberOfDevice(portName);
    return {known > 0 ? known : 0, portName};
}

std::string PortFileNamePart(const std::string& portName)
{
    // Below /dev the rest of the path names the port ("pts/3" -> "pts_3"); elsewhere the last part.
    std::string name = portName;
    if (name.rfind("/dev/", 0) == 0)
    {
        name = name.substr(5);
    }
    else
    {
        const auto slash = name.find_last_of("/\\");
        if (slash != std::string::npos && slash + 1 < name.size())
            name = name.substr(slash + 1);
    }
    for (char& c : name)
    {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || std::string_view("<>:\"/\\|?* ").find(c) != std::string_view::npos)
            c = '_';
    }
    if (name.empty() || name == "." || name == "..")
        name = "port";
    return name;
}

} // namespace quarzel::cli
