/*
 * Answers the FileSystem interface from public maps and sets that a test fills beforehand, and
 * records the calls it reads afterwards. Entries in Settings count as files too, while Contents is
 * looked up on its own, so bytes can be readable under a path that Files does not list. Written
 * values are not fed back into Settings: a later read still gives what the test put there.
 */
#pragma once

#include "application/file_system.h"
#include "i18n/exception.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quarzel::test
{

// Files that exist only in the test: regular files, other things of a name (folders, pipes),
// settings files with their values, and what the object wrote.
class FakeFileSystem : public FileSystem
{
  public:
    bool Exists(const std::string& path) const override
    {
        return IsFile(path) || Others.count(path) > 0 || Settings.count(path) > 0;
    }
    bool IsFile(const std::string& path) const override
    {
        return Files.count(path) > 0 || Settings.count(path) > 0;
    }
    void CreateFolderFor(const std::string& fileName) override { FoldersMadeFor.push_back(fileName); }
    SettingsLocation SettingsPlace(const std::string& executablePath) const override
    {
        PlaceAskedFor = executablePath;
        return Place;
    }
    std::optional<std::string> ReadBytes(const std::string& path) const override
    {
        const auto found = Contents.find(path);
        if (found == Contents.end())
            return std::nullopt;
        return found->second;
    }
    SettingsFile ReadSettings(const std::string& fileName) const override
    {
        if (Unreadable.count(fileName))
            throw Exception("Zugriff verweigert");
        const auto found = Settings.find(fileName);
        // A settings file nobody set up reads as default values, not as an error.
        return found == Settings.end() ? SettingsFile{} : found->second;
    }
    void WriteSettings(const std::string& fileName, const SettingsFile& values) override
    {
        // Thrown before anything is recorded, so a failed write leaves Written as it was.
        if (Unwritable.count(fileName))
            throw Exception("Datenträger voll");
        Written.emplace_back(fileName, values);
    }

    std::set<std::string> Files;
    std::map<std::string, std::string> Contents; // bytes of some of the Files
    std::set<std::string> Others;
    std::map<std::string, SettingsFile> Settings;
    std::set<std::string> Unreadable;
    std::set<std::string> Unwritable;
    SettingsLocation Place;
    // Mutable because the const SettingsPlace records its argument here.
    mutable std::string PlaceAskedFor;
    std::vector<std::string> FoldersMadeFor;
    std::vector<std::pair<std::string, SettingsFile>> Written;
};

} // namespace quarzel::test
