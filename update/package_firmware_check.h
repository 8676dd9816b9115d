#pragma once

#include "update/settings_file.h"

#include <string>
#include <string_view>

namespace quarzel
{

enum class PackageFirmwareState
{
    Ok,
    Missing, // no regular file to read
    Damaged, // its size or SHA-256 differs from what the package records
};

// The firmware of a package as it arrived. A package records its firmware's size
// ([PaketMode] FirmwareSize, decimal) and SHA-256 (FirmwareSha256, hexadecimal); bytes that differ in
// either are Damaged. A key that is not there is not checked, so a package without them (made by
// hand, or before they were written) is Ok as ever.
PackageFirmwareState CheckPackageFirmware(const SettingsFile& package, std::string_view firmwareBytes);

// CheckPackageFirmware on the file fileName (UTF-8); Missing when it is no regular file that can be
// read.
PackageFirmwareState CheckPackageFirmwareFile(const SettingsFile& package, const std::string& fileName);

// Records the firmware's size and SHA-256 (lower-case) in the package.
void StampPackageFirmware(SettingsFile& package, std::string_view firmwareBytes);

} // namespace quarzel
