#pragma once

#include "application/file_system.h"
#include "application/firmware_load.h"
#include "application/package_rules.h"
#include "application/settings_read.h"
#include "platform/port_catalogue.h"
#include "tools/memory_buffer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarzel
{

// The program apart from its window: the settings file's life (its place, reading, writing, the
// reset's and the package's saving, a dropped file), the package rules, the firmware load and the
// package's port. It asks nothing: the window asks its questions first and shows what comes back.
// Reading and writing throw Exception with the system's message; the window reports it.
class UpdaterApplication
{
  public:
    // executablePath: the running program's full name; its folder holds the settings file.
    UpdaterApplication(FileSystem& files, const std::string& executablePath);

    // Start-up: the settings file of the program (beside it, or in the user's folder for an
    // installed program). A first argument that names an existing ".ini" file (in
    // any case) is the settings file instead; one that names an existing ".hex" file is returned as
    // the firmware to load. Else "" and other arguments are ignored.
    std::string Start(const std::vector<std::string>& arguments);
    const std::string& SettingsFilename() const { return m_settingsFilename; }
    // The executable's folder with a trailing "/": where choosing a firmware file begins.
    const std::string& ProgramFolder() const { return m_programFolder; }

    // Reads the settings file. firmwareInEdit is the firmware file the window holds: a plain file
    // leaves one that is set. Throws Exception; then nothing changes and the file stays unread.
    SettingsRead ReadSettings(const std::string& firmwareInEdit) const;
    // A package configuration just read takes effect: its rules and the device of its port.
    void EnterPackage(const SettingsFile& values);
    // The file is read and shown: from now on it is written at the end and a package can be saved.
    void SettingsShown() { m_settingsLoaded = true; }
    bool SettingsLoaded() const { return m_settingsLoaded; }
    const PackageRules& Package() const { return m_package; }

    // The port a package selects among ports (in their order): the first its USB device provides;
    // none when the package names no device (or none readable) or its device is not among them.
    std::optional<std::int32_t> PackagePort(const std::vector<PortRecord>& ports) const;
    // A package that needs its firmware file does not run without it: the text of the error to
    // show before the program ends when firmwareInEdit names no file; none when it may run.
    // A damaged firmware (SettingsRead::FirmwareDamaged) is refused with its own first line.
    std::optional<std::string> PackageStartRefusal(const std::string& firmwareInEdit,
                                                   bool firmwareDamaged = false) const;

    // A settings file dropped on the window is taken only while no package runs.
    bool TakesDroppedSettings() const { return !m_package.Active; }
    // After the user agreed: the dropped file is the settings file from now on, as if the program
    // had been started with it; ReadSettings follows.
    void UseDroppedSettings(const std::string& fileName);

    // Closing writes the settings file when it was read and is no package.
    bool SavesAtClose() const { return m_settingsLoaded && !m_package.Active; }
    // Writes values (taken from the controls) as an ordinary settings file: at close, after a reset.
    void SaveSettings(SettingsFile values);
    // "Konfiguration speichern": writes values as a package configuration, with the firmware's
    // bare file name and, when device is given, the USB device its port is chosen by (withSerial:
    // this one device, not any of its kind). Refused (rserrsettingslocked) when the file was not
    // read or a package runs. The firmware's size and SHA-256 go with it, so that the package
    // refuses a file that arrives damaged; none when the firmware cannot be read. Returns what was
    // written.
    SettingsFile SavePackage(SettingsFile values, const std::optional<UsbIdentity>& device, bool withSerial);

    // Whether a firmware file is there to load (a regular file).
    bool FirmwareFileThere(const std::string& fileName) const { return m_files.IsFile(fileName); }
    FirmwareLoad LoadFirmware(const std::string& fileName, MemoryBuffer& image) const
    {
        return LoadFirmwareFile(m_files, fileName, image);
    }

  private:
    void Write(const SettingsFile& values);

    FileSystem& m_files;
    std::string m_executablePath;
    std::string m_programFolder;
    std::string m_settingsFilename;
    // The file lies in the user's configuration folder, which is made when it is written.
    bool m_settingsInUserFolder = false;
    bool m_settingsLoaded = false;
    PackageRules m_package;
    // The device a package selects its port by (its UsbDevice key).
    std::string m_packageDevice; // [PaketMode] UsbDevice of an active package; empty: none
};

} // namespace quarzel
