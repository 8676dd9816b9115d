#include "application/disk_file_system.h"

#include <filesystem>

namespace quarzel
{
namespace
{

// Names are UTF-8 everywhere, also where the system's own text is not (Windows).
std::filesystem::path PathOf(const std::string& utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

} // namespace

bool DiskFileSystem::Exists(const std::string& path) const
{
    std::error_code error;
    return !path.empty() && std::filesystem::exists(PathOf(path), error);
}

bool DiskFileSystem::IsFile(const std::string& path) const
{
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(PathOf(path), error);
}

void DiskFileSystem::CreateFolderFor(const std::string& fileName)
{
    std::error_code error;
    std::filesystem::create_directories(PathOf(fileName).parent_path(), error);
}

SettingsLocation DiskFileSystem::SettingsPlace(const std::string& executablePath) const
{
    return SettingsFileLocation(executablePath);
}

SettingsFile DiskFileSystem::ReadSettings(const std::string& fileName) const
{
    return ReadSettingsFile(fileName);
}

void DiskFileSystem::WriteSettings(const std::string& fileName, const SettingsFile& values)
{
    WriteSettingsFile(fileName, values);
}

} // namespace quarzel
