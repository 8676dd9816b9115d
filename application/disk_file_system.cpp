/*
 * Answers the file questions from the real disk through std::filesystem and streams, and passes
 * the settings calls on to the settings functions. Names take their UTF-8 form through one helper
 * before the disk is asked. Failed queries read as "not there" instead of throwing.
 */
#include "application/disk_file_system.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace quarzel
{
namespace
{

// Names are UTF-8 everywhere, also where the system's own text is not (Windows).
std::filesystem::path PathOf(const std::string& utf8)
{
    // The char8_t text makes the path decode UTF-8; a plain std::string would be read in the
    // system's own encoding.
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

std::optional<std::string> DiskFileSystem::ReadBytes(const std::string& path) const
{
    // Asked before opening, since reading a pipe could block.
    if (!IsFile(path))
        return std::nullopt;
    std::ifstream in(PathOf(path), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An empty file passes this check and gives an empty string, distinct from nullopt.
    if (!in.is_open() || in.bad())
        return std::nullopt;
    return bytes;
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
