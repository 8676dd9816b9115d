/*
 * Picks the settings file's path: an existing file beside the executable wins even for an
 * installed program, which otherwise gets the path in the user's folder.
 */
#include "update/settings_location.h"

#include "platform/program_folders.h"

#include <filesystem>

namespace quarzel
{

SettingsLocation SettingsFileLocation(const std::string& executablePath)
{
    namespace fs = std::filesystem;
    const fs::path beside = fs::path(executablePath).parent_path() / "Quarzel.ini";
    std::error_code error;
    if (fs::exists(beside, error) || InstalledDataFolder(executablePath).empty())
        return {beside.string(), false};
    return {(fs::path(UserConfigFolder()) / "Quarzel.ini").string(), true};
}

} // namespace quarzel
