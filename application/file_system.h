#pragma once

#include "update/settings_file.h"
#include "update/settings_location.h"

#include <optional>
#include <string>

namespace quarzel
{

// What the application object asks of the disk, so its tests can give it files of their own.
class FileSystem
{
  public:
    virtual ~FileSystem() = default;

    // Anything of that name: a file, a folder, a pipe, a device.
    virtual bool Exists(const std::string& path) const = 0;
    // A regular file (links followed); an empty name is none.
    virtual bool IsFile(const std::string& path) const = 0;
    // Makes the folder that is to hold fileName, with its parents; a failure shows when the file is
    // written.
    virtual void CreateFolderFor(const std::string& fileName) = 0;
    // Where the program at executablePath keeps its settings file (SettingsFileLocation).
    virtual SettingsLocation SettingsPlace(const std::string& executablePath) const = 0;
    // The bytes of a regular file; nullopt when there is none that can be read.
    virtual std::optional<std::string> ReadBytes(const std::string& path) const = 0;
    // As ReadSettingsFile and WriteSettingsFile: both throw Exception.
    virtual SettingsFile ReadSettings(const std::string& fileName) const = 0;
    virtual void WriteSettings(const std::string& fileName, const SettingsFile& values) = 0;
};

} // namespace quarzel
