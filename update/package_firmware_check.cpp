/*
 * Checks firmware bytes against the size and hash a package records, and writes those records. The
 * file check reads everything into memory and leaves the verdict to the byte check.
 */
#include "update/package_firmware_check.h"

#include "tools/regular_file.h"
#include "tools/sha256.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace quarzel
{

PackageFirmwareState CheckPackageFirmware(const SettingsFile& package, std::string_view firmwareBytes)
{
    // Compared as text, so a recorded "0123" does not match 123 bytes.
    if (!package.FirmwareSize.empty() && package.FirmwareSize != std::to_string(firmwareBytes.size()))
        return PackageFirmwareState::Damaged;
    if (!package.FirmwareSha256.empty())
    {
        // Lowered first because HexOf gives lower-case digits and a package may hold upper-case
        // ones.
        std::string recorded = package.FirmwareSha256;
        std::transform(recorded.begin(), recorded.end(), recorded.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (recorded != Sha256::HexOf(firmwareBytes))
            return PackageFirmwareState::Damaged;
    }
    return PackageFirmwareState::Ok;
}

PackageFirmwareState CheckPackageFirmwareFile(const SettingsFile& package, const std::string& fileName)
{
    const RegularFile file(fileName);
    if (file.Status() != RegularFile::Result::Opened)
        return PackageFirmwareState::Missing;
    // With nothing recorded, a file that opens is enough and its content is not read.
    if (package.FirmwareSize.empty() && package.FirmwareSha256.empty())
        return PackageFirmwareState::Ok;
    std::string bytes;
    char chunk[65536];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, file.Handle())) > 0)
        bytes.append(chunk, n);
    // fread returns 0 at the end and on an error alike; without this check a failed read would be
    // judged as Damaged.
    if (std::ferror(file.Handle()))
        return PackageFirmwareState::Missing;
    return CheckPackageFirmware(package, bytes);
}

void StampPackageFirmware(SettingsFile& package, std::string_view firmwareBytes)
{
    package.FirmwareSize = std::to_string(firmwareBytes.size());
    package.FirmwareSha256 = Sha256::HexOf(firmwareBytes);
}

} // namespace quarzel
