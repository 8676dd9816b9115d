/*
 * Turns the text of a --port value into a port to open, and port names into parts of file names.
 * ResolvePortValue comes first; PortTargetOf takes its result but checks the name again, so it
 * also refuses a bad name from elsewhere. PortFileNameParts needs all ports of a run in one call,
 * because only then can it see which names clash.
 */
#include "cli/port_value.h"

#include "cli/option_checks.h"
#include "i18n/exception.h"
#include "platform/port_catalogue.h"
#include "platform/port_name.h"
#include "tools/usb_port_selector.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <map>

namespace quarzel::cli
{
namespace
{

// A name the user may give: COM1..COM255 or a device path.
std::optional<PortName> UserPortName(const std::string& text)
{
    const auto name = PortName::Parse(text);
    if (!name || name->Number() > MaxComPortNumber)
        return std::nullopt;
    return name;
}

} // namespace

std::string ResolvePortValue(const std::string& value)
{
    // A USB identity names the port its device provides now.
    std::string port;
    try
    {
        // The quarzel:: is needed: the bare name would find this one-parameter function, which
        // hides the one meant.
        port = quarzel::ResolvePortValue(value, [] { return ListPorts(); });
    }
    catch (const Exception& e)
    {
        throw CLI::ValidationError("--port", e.what());
    }
    // Checks the resolved name and not the value, since a USB identity is no port name itself.
    if (!UserPortName(port))
        throw CLI::ValidationError("--port", BadPortName(port));
    return port;
}

PortTarget PortTargetOf(const std::string& portName)
{
    const auto name = UserPortName(portName);
    if (!name)
        throw CLI::ValidationError("--port", BadPortName(portName));
    if (name->IsCom())
        return {name->Number(), {}};
    return {name->ListedNumber(), portName};
}

std::string PortFileNamePart(const std::string& portName)
{
    // Below /dev the rest of the path names the port ("pts/3" -> "pts_3"); elsewhere the last part.
    std::string name = portName;
    // rfind from position 0 tests only the start of the name.
    if (name.rfind("/dev/", 0) == 0)
    {
        name = name.substr(5);
    }
    else
    {
        const auto slash = name.find_last_of("/\\");
        // A name that ends in a separator has no last part and is kept whole: "/a/b/" becomes
        // "_a_b_" below.
        if (slash != std::string::npos && slash + 1 < name.size())
            name = name.substr(slash + 1);
    }
    for (char& c : name)
    {
        // Where char is signed, the bytes of an umlaut are negative; without the cast they would
        // count as control characters and be replaced.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || std::string_view("<>:\"/\\|?* ").find(c) != std::string_view::npos)
            c = '_';
    }
    // None of these can name a file.
    if (name.empty() || name == "." || name == "..")
        name = "port";
    return name;
}

std::vector<std::string> PortFileNameParts(const std::vector<std::string>& portNames)
{
    // Compares in upper case, as file systems may treat "board" and "BOARD" as one file.
    const auto key = [](std::string text)
    {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
        return text;
    };
    std::map<std::string, int> uses;
    std::vector<std::string> parts;
    for (const std::string& name : portNames)
    {
        parts.push_back(PortFileNamePart(name));
        ++uses[key(parts.back())];
    }
    for (std::size_t i = 0; i < parts.size(); ++i)
    {
        if (uses[key(parts[i])] < 2)
            continue;
        std::string whole = portNames[i];
        while (!whole.empty() && (whole.front() == '/' || whole.front() == '\\'))
            whole.erase(0, 1);
        // Must come before PortFileNamePart, which would otherwise cut the path down to its last
        // part again and bring the clash back.
        for (char& c : whole)
            if (c == '/' || c == '\\')
                c = '_';
        parts[i] = PortFileNamePart(whole);
    }
    return parts;
}

} // namespace quarzel::cli
