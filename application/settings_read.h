#pragma once

#include "update/settings_file.h"

#include <optional>
#include <string>

namespace quarzel
{

// A settings file as the window takes it over at start or from a drop.
struct SettingsRead
{
    SettingsFile Values;
    // The firmware file to set; none: the window keeps the one it has (named on the command line).
    // A package always sets its own.
    std::optional<std::string> FirmwareFilename;
    // A package's firmware file differs from the size and SHA-256 the package recorded: it is not
    // set (so never loaded) and the package refuses to start.
    bool FirmwareDamaged = false;
    // Position of the tab to show among the shown tabs; a package starts on "Update" (0).
    int StartPage = 0;
};

} // namespace quarzel
