/*
 * Keeps track of which settings file is in use and whether a package runs, and lets these decide
 * what may be read, replaced or saved. Start picks the file, ReadSettings reads it, EnterPackage
 * takes over its rules, and SettingsShown opens the way to saving. Both ways of saving set the
 * package mark themselves and end in Write.
 */
#include "application/updater_application.h"

#include "application/file_name_cleaning.h"
#include "application/package_port_choice.h"
#include "i18n/catalogue.h"
#include "i18n/exception.h"
#include "i18n/format.h"
#include "tools/usb_port_selector.h"
#include "update/package_firmware_check.h"
#include "update/package_firmware_path.h"
#include "update/settings_text.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace quarzel
{
namespace
{

// The executable's folder, absolute and cleaned, with "/" separators and a trailing "/".
std::string FolderOf(const std::string& executablePath)
{
    std::string path = executablePath;
#ifdef _WIN32
    std::replace(path.begin(), path.end(), '\\', '/');
#endif
    const std::filesystem::path native(std::u8string(path.begin(), path.end()));
    // A relative name is completed from the current folder: "bin/quarzel" started in "/home/u"
    // gives "/home/u/bin/".
    if (!native.is_absolute())
    {
        std::error_code error;
        const std::u8string current = std::filesystem::current_path(error).generic_u8string();
        path = std::string(current.begin(), current.end()) + "/" + path;
    }
    path = CleanPath(path);
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path + "/" : path.substr(0, slash + 1);
}

// The extension of the name's last part, lower case: "ini" of "C:/Pakete/Quarzel.INI".
std::string LowerExtension(const std::string& path)
{
    // Only the last part is searched, so a dot in a folder's name does not count. A name without a
    // dot gives "".
    const std::string name = FileNamePart(path);
    const auto dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

} // namespace

UpdaterApplication::UpdaterApplication(FileSystem& files, const std::string& executablePath)
    : m_files(files), m_executablePath(executablePath), m_programFolder(FolderOf(executablePath))
{
}

std::string UpdaterApplication::Start(const std::vector<std::string>& arguments)
{
    m_settingsFilename = m_programFolder + "Quarzel.ini";
    m_settingsInUserFolder = false;
    if (const SettingsLocation location = m_files.SettingsPlace(m_executablePath); location.InUserFolder)
    {
        m_settingsFilename = location.FileName;
        m_settingsInUserFolder = true;
    }
    // Only the first argument counts, and a name that is no regular file leaves the choice made
    // above.
    if (arguments.empty() || !m_files.IsFile(arguments[0]))
        return {};
    const std::string& argument = arguments[0];
    const std::string ext = LowerExtension(argument);
    if (ext == "ini")
    {
        // The flag goes with the name: left set, Write would make a folder for a file the user
        // named.
        m_settingsFilename = argument;
        m_settingsInUserFolder = false;
    }
    else if (ext == "hex")
        return argument;
    return {};
}

SettingsRead UpdaterApplication::ReadSettings(const std::string& firmwareInEdit) const
{
    SettingsRead read;
    read.Values = m_files.ReadSettings(m_settingsFilename);
    const bool package = read.Values.PackageEnabled;
    // When this is skipped, FirmwareFilename stays nullopt and the window keeps its file; an empty
    // string instead sets no file.
    if (firmwareInEdit.empty() || package)
    {
        // A name in the Windows code page is shown and opened by its text.
        std::string name = CleanFileName(SettingsValueText(read.Values.FirmwareFilename));
        // A package names its firmware relative to itself.
        if (package)
        {
            // Resolved before the check, which needs the file's real place and not the bare name
            // stored in the package.
            name = PackageFirmwarePath(m_settingsFilename, name);
            read.FirmwareDamaged =
                CheckPackageFirmwareFile(read.Values, name) == PackageFirmwareState::Damaged;
            if (read.FirmwareDamaged)
                name.clear();
        }
        read.FirmwareFilename = name;
    }
    read.StartPage = package ? 0 : read.Values.Page;
    return read;
}

// For an ordinary file both members are reset, so nothing of an earlier package lingers. The rules
// set here also block dropped files, saving at close and saving a package.
void UpdaterApplication::EnterPackage(const SettingsFile& values)
{
    m_package = PackageRules::Of(values);
    m_packageDevice = m_package.Active ? values.UsbDevice : std::string();
}

std::optional<std::int32_t> UpdaterApplication::PackagePort(const std::vector<PortRecord>& ports) const
{
    // A value that names no device selects none, as an unreadable value falls back.
    if (m_packageDevice.empty())
        return std::nullopt;
    return PackagePortChoice::Of(m_packageDevice, ports).Port;
}

std::optional<std::string> UpdaterApplication::PackageStartRefusal(const std::string& firmwareInEdit,
                                                                   bool firmwareDamaged) const
{
    // Comes first because ReadSettings clears a damaged file's name, which the test below would
    // report as missing. Damage is refused even when the package does not lock its firmware.
    if (m_package.Active && firmwareDamaged)
        return i18n::Text(msg::rspaketerrfirmwaredamaged) + std::string(LineBreak) +
               i18n::Text(msg::rspaketinfofirmwaremissing);
    if (!m_package.Active || !m_package.FirmwareRequired() || m_files.IsFile(firmwareInEdit))
        return std::nullopt;
    return i18n::Text(msg::rspaketerrfirmwaremissing) + std::string(LineBreak) +
           i18n::Text(msg::rspaketinfofirmwaremissing);
}

void UpdaterApplication::UseDroppedSettings(const std::string& fileName)
{
    m_settingsFilename = fileName;
    m_settingsInUserFolder = false;
}

// Works on its own copy, and clearing the mark makes the next read treat the file as ordinary.
void UpdaterApplication::SaveSettings(SettingsFile values)
{
    values.PackageEnabled = false;
    Write(values);
}

SettingsFile UpdaterApplication::SavePackage(SettingsFile values, const std::optional<UsbIdentity>& device,
                                             bool withSerial)
{
    // Without this, a file that could not be read, or the running package itself, could be
    // overwritten.
    if (!m_settingsLoaded || m_package.Active)
        throw Exception(i18n::Text(msg::rserrsettingslocked));
    values.PackageEnabled = true;
    // Cleared first so that an old stamp does not stay behind when the firmware cannot be read.
    values.FirmwareSize.clear();
    values.FirmwareSha256.clear();
    // Must run while FirmwareFilename still holds the full name; the bare name set next would be
    // looked up in the current folder.
    if (const auto firmware = m_files.ReadBytes(values.FirmwareFilename))
        StampPackageFirmware(values, *firmware);
    // The firmware lies beside the package wherever it is unpacked.
    values.FirmwareFilename = FileNamePart(values.FirmwareFilename);
    // Without a device, the UsbDevice that came in with values is written.
    if (device)
        values.UsbDevice = UsbDeviceText(*device, withSerial);
    Write(values);
    return values;
}

void UpdaterApplication::Write(const SettingsFile& values)
{
    // Only the user's folder is made on demand. Its failure is not reported here, so it surfaces
    // as the Exception from the write that follows.
    if (m_settingsInUserFolder)
        m_files.CreateFolderFor(m_settingsFilename);
    m_files.WriteSettings(m_settingsFilename, values);
}

} // namespace quarzel
