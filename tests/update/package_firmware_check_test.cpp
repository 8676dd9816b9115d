/*
 * Checks a package's firmware bytes against the size and SHA-256 that its settings may record. The
 * table feeds CheckPackageFirmware with matching, damaged and unrecorded bytes; the later tests go
 * through StampPackageFirmware, a file on disk and the settings text. A key that is empty is not
 * checked, so a package with neither key accepts whatever bytes it has.
 */
#include "update/package_firmware_check.h"
#include "update/settings_file.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <string>

namespace quarzel
{
namespace
{

// The two lines have 20 and 12 characters with their newlines, which makes the 32 of the recorded
// sizes. The table below is filled from this string at startup in order of definition, so the
// string has to stay above it.
const std::string Firmware = ":0400000001020304F2\n:00000001FF\n";
// sha256 of Firmware, from an independent tool (sha256sum).
const char* FirmwareHash = "e01b381491bcc4f1714fa44786f72da1a4948d7af1e3be28507fc42843adbc76";

struct CheckCase
{
    const char* Name;
    const char* Size; // FirmwareSize as the file holds it; "" none
    std::string Hash; // FirmwareSha256; "" none
    std::string Bytes;
    PackageFirmwareState Expected;
};

std::string Changed(std::string bytes, std::size_t at)
{
    // The length stays the same and the byte is sure to differ: 0 becomes 1 and everything else 0.
    // The position has to lie inside the text; at 9 the data byte 01 turns into 11.
    bytes[at] = bytes[at] == '0' ? '1' : '0';
    return bytes;
}

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The row with only a size accepts a changed byte, as the length still fits. A size of "32 Byte"
// counts as damage instead of being read as 32, and 0 is a recorded size, unlike the empty text.
const CheckCase CheckCases[] = {
    {"NoKeysAsBefore", "", "", "anything at all", PackageFirmwareState::Ok},
    {"BothMatch", "32", FirmwareHash, Firmware, PackageFirmwareState::Ok},
    {"HashInUpperCaseMatches", "32", Upper(FirmwareHash), Firmware, PackageFirmwareState::Ok},
    {"SizeDiffers", "32", FirmwareHash, Firmware + "\n", PackageFirmwareState::Damaged},
    {"OneByteChanged", "32", FirmwareHash, Changed(Firmware, 9), PackageFirmwareState::Damaged},
    {"OnlySizeMatches", "32", "", Changed(Firmware, 9), PackageFirmwareState::Ok},
    {"OnlySizeDiffers", "31", "", Firmware, PackageFirmwareState::Damaged},
    {"OnlyHashDiffers", "", FirmwareHash, Changed(Firmware, 9), PackageFirmwareState::Damaged},
    {"SizeNoNumber", "32 Byte", FirmwareHash, Firmware, PackageFirmwareState::Damaged},
    {"EmptyFirmware", "0", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", "",
     PackageFirmwareState::Ok},
};

class PackageFirmwareCheck : public ::testing::TestWithParam<CheckCase>
{
};

TEST_P(PackageFirmwareCheck, BytesAgainstTheRecordedSizeAndHash)
{
    const CheckCase& c = GetParam();
    SettingsFile package;
    package.PackageEnabled = true;
    package.FirmwareSize = c.Size;
    package.FirmwareSha256 = c.Hash;
    EXPECT_EQ(CheckPackageFirmware(package, c.Bytes), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PackageFirmwareCheck, ::testing::ValuesIn(CheckCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(PackageFirmwareStamp, RecordsWhatTheCheckAccepts)
{
    SettingsFile package;
    StampPackageFirmware(package, Firmware);
    EXPECT_EQ(package.FirmwareSize, "32");
    EXPECT_EQ(package.FirmwareSha256, FirmwareHash);
    EXPECT_EQ(CheckPackageFirmware(package, Firmware), PackageFirmwareState::Ok);
    EXPECT_EQ(CheckPackageFirmware(package, Changed(Firmware, 20)), PackageFirmwareState::Damaged);
}

TEST(PackageFirmwareFile, ReadsTheFileAndTellsAMissingOne)
{
    test::TempDir dir;
    const std::string name = (dir.Path() / "app.hex").string();
    SettingsFile package;
    StampPackageFirmware(package, Firmware);
    EXPECT_EQ(CheckPackageFirmwareFile(package, name), PackageFirmwareState::Missing);
    // A missing file is reported even when no size or hash is recorded, and a folder under the
    // name counts as missing too.
    EXPECT_EQ(CheckPackageFirmwareFile(SettingsFile{}, name), PackageFirmwareState::Missing);
    EXPECT_EQ(CheckPackageFirmwareFile(package, dir.Path().string()), PackageFirmwareState::Missing);

    // Binary mode keeps the 32 bytes as they are where text mode could write CR LF. The unnamed
    // stream closes at the end of the statement, so the bytes are in the file before the check.
    std::ofstream(name, std::ios::binary) << Firmware;
    EXPECT_EQ(CheckPackageFirmwareFile(package, name), PackageFirmwareState::Ok);
    std::ofstream(name, std::ios::binary) << Changed(Firmware, 9);
    EXPECT_EQ(CheckPackageFirmwareFile(package, name), PackageFirmwareState::Damaged);
    EXPECT_EQ(CheckPackageFirmwareFile(SettingsFile{}, name), PackageFirmwareState::Ok);
}

// The two keys are written only when set, after the package's other keys; a file without them is
// written as before, and they read back.
TEST(PackageFirmwareKeys, WrittenOnlyWhenSetAndReadBack)
{
    SettingsFile without;
    without.PackageEnabled = true;
    const std::string before = SettingsFileText(without);
    EXPECT_EQ(before.find("FirmwareSize"), std::string::npos);
    EXPECT_EQ(before.find("FirmwareSha256"), std::string::npos);

    SettingsFile with = without;
    StampPackageFirmware(with, Firmware);
    const std::string text = SettingsFileText(with);
#ifdef _WIN32
    const std::string eol = "\r\n";
#else
    const std::string eol = "\n";
#endif
    // The size comes before the hash, and both stand at the very end of the text.
    EXPECT_EQ(text, before + "FirmwareSize=32" + eol + "FirmwareSha256=" + FirmwareHash + eol);
    EXPECT_EQ(ParseSettingsText(text), with);
    EXPECT_EQ(ParseSettingsText(before), without);
}

} // namespace
} // namespace quarzel
