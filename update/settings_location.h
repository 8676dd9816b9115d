#pragma once

#include <string>

namespace quarzel
{

// Where the window keeps its settings file "Quarzel.ini".
struct SettingsLocation
{
    std::string FileName;
    // In the user's configuration folder, which may not exist yet.
    bool InUserFolder = false;
};

// Beside the program (a build or package folder, or an installed program with a file there); for an
// installed program ("<prefix>/bin" with "<prefix>/share/quarzel"), whose folder belongs to the
// system, in the user's configuration folder: $XDG_CONFIG_HOME/quarzel or ~/.config/quarzel.
SettingsLocation SettingsFileLocation(const std::string& executablePath);

} // namespace quarzel
