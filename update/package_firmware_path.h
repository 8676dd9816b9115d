#pragma once

#include <string>

namespace quarzel
{

// Where a package's firmware is opened, the same in the window and on the command line. A package
// names its firmware relative to itself: a name that is not absolute (a bare name or one with
// folders) is taken beside the settings file when a file is there, so a package started through a
// shortcut or from another working folder still finds it; otherwise the name is returned as it
// stands and opens relative to the current folder. An absolute name is returned as it stands.
std::string PackageFirmwarePath(const std::string& settingsFilename, const std::string& name);

} // namespace quarzel
