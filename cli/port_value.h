#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quarzel::cli
{

// What the start handler opens for one port.
struct PortTarget
{
    std::optional<int> ComPort; // COM number for the status line (0: a device path without one)
    std::string PortName;       // device path to open instead of "COM<ComPort>"; empty for a COM name
};

// The one place a --port value becomes the name of a port ("COM5", "/dev/ttyUSB0"). Throws
// CLI::ValidationError for a value that names no port.
std::string ResolvePortValue(const std::string& value);

// The COM number and device path for a resolved port name. Throws CLI::ValidationError when the
// name is neither "COM<n>" (1..255) nor a device path.
PortTarget PortTargetOf(const std::string& portName);

// The port name as part of a file name: the last path element, with characters that file names
// cannot hold replaced ("/dev/ttyUSB0" -> "ttyUSB0", "COM5" -> "COM5").
std::string PortFileNamePart(const std::string& portName);

// PortFileNamePart of each port, unless two ports would get the same (in any case): those take
// their whole path instead ("/a/board" -> "a_board"), so two devices never share a log.
std::vector<std::string> PortFileNameParts(const std::vector<std::string>& portNames);

} // namespace quarzel::cli
