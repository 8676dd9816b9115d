#pragma once

#include "update/settings_file.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarzel
{

// What a device maker hands over to make the end user's package.
struct PackageRequest
{
    SettingsFile Settings;     // the package configuration; made one if it is not
    std::string Firmware;      // the Intel-Hex file (UTF-8 path)
    std::string ProgramFolder; // the unpacked Windows folder, with quarzel.exe
    std::string Output;        // the zip to write
    bool Replace = false;      // an existing zip is replaced; otherwise it is refused
};

struct PackageSummary
{
    std::vector<std::string> Entries; // the names inside the zip, in their order
    std::uint64_t Size = 0;           // bytes of the zip
};

// The package configuration as the package carries it: settings made a package configuration as the
// window's "Konfiguration speichern" does (Enabled, the firmware by its bare file name), with the
// firmware's size and SHA-256.
SettingsFile PackageSettings(SettingsFile settings, const std::string& firmwareName,
                             std::string_view firmwareBytes);

// Writes the package: one zip with a folder named after the zip (without ".zip") that holds the
// program folder's files (ProgramFiles), Quarzel.ini (PackageSettings, lines ending in CR LF as on
// Windows) and the firmware file under its own name beside quarzel.exe.
// Checks first, in this order, and throws PackageError before anything is written: the firmware
// loads as the window loads it and its name is neither Quarzel.ini nor a file of the program folder
// (FirmwareUnusable), the folder holds quarzel.exe (NoProgram), the zip does not exist unless Replace
// (OutputExists). A zip that cannot be written throws Exception with the system's reason. Whatever
// fails, no zip and no part of one is left behind.
PackageSummary MakePackage(const PackageRequest& request);

} // namespace quarzel
