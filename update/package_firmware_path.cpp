/*
 * Looks for a package's firmware in the settings file's folder and falls back to the unchanged
 * name.
 */
#include "update/package_firmware_path.h"

#include <filesystem>

namespace quarzel
{
namespace
{

std::filesystem::path PathOf(const std::string& utf8)
{
    // Going through u8string makes the path read the bytes as UTF-8, not in the system's narrow
    // encoding.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Of(const std::filesystem::path& path)
{
    // The system's own separators, as its file dialog gives paths.
    const std::u8string text = std::filesystem::path(path).make_preferred().u8string();
    return std::string(text.begin(), text.end());
}

} // namespace

std::string PackageFirmwarePath(const std::string& settingsFilename, const std::string& name)
{
    const std::filesystem::path relative = PathOf(name);
    // A Windows name such as C:fw.bin is not absolute but has a root name, so it must not be
    // joined to the folder.
    if (name.empty() || relative.is_absolute() || relative.has_root_name() || relative.has_root_directory())
        return name;
    std::error_code ec;
    const std::filesystem::path folder =
        std::filesystem::absolute(PathOf(settingsFilename), ec).parent_path();
    if (ec)
        return name;
    const std::filesystem::path beside = (folder / relative).lexically_normal();
    if (std::filesystem::is_regular_file(beside, ec))
        return Utf8Of(beside);
    return name;
}

} // namespace quarzel
