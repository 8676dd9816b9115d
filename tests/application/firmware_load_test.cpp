// The one firmware load of the window and the command line, on real files.
#include "application/disk_file_system.h"
#include "application/firmware_load.h"
#include "protocol/protocol_constants.h"
#include "tests/application/fake_file_system.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace quarzel::test
{
namespace
{

// One data record with the byte 0x55 at address 0, then the end record. The checksum brings the
// sum to zero: 01 + 00 + 00 + 00 + 55 is 0x56, and 0x56 + 0xAA is 0x100.
const std::string GoodHex = ":0100000055AA\n:00000001FF\n";

// Name becomes part of the test's name, so it may hold only letters, digits and underscores.
struct LoadCase
{
    const char* Name;
    // A function, because the folder exists only once the test runs.
    std::function<std::string(const TempDir&)> Make; // makes the file, returns its name
    FirmwareLoad::Outcome Result;
    const char* Message;
    const char* FilePart;
    bool ImageKept; // the image loaded before is still there
};

// Binary mode keeps "\n" as it is on every platform. The stream is a temporary that closes at the
// end of its statement, so the file is complete before its name is returned.
std::string Write(const TempDir& dir, const std::string& name, const std::string& text)
{
    std::ofstream(dir.Path() / name, std::ios::binary) << text;
    return (dir.Path() / name).string();
}

class FirmwareLoading : public ::testing::TestWithParam<LoadCase>
{
};

TEST_P(FirmwareLoading, ReportsAsBothFacesShowIt)
{
    const LoadCase& c = GetParam();
    TempDir dir;
    const std::string name = c.Make(dir);
    // An image loaded before: a file that is read replaces it, one that is not leaves it.
    MemoryBuffer image(MaxMemorySize, true);
    // A marker that differs from the 0x55 in the test files, so byte 0 alone tells which image the
    // buffer holds after the load.
    image.SetByte(0, 0x12);
    image.Loaded = true;

    const FirmwareLoad load = LoadFirmwareFile(DiskFileSystem(), name, image);
    EXPECT_EQ(load.Result, c.Result);
    EXPECT_EQ(load.Message, c.Message);
    EXPECT_EQ(load.FilePart, c.FilePart);
    const bool loaded = c.Result == FirmwareLoad::Outcome::Loaded;
    EXPECT_EQ(image.Loaded, c.ImageKept || loaded);
    EXPECT_EQ(image.Bytes()[0] == 0x12, c.ImageKept);
    // Failed has two forms. A bad checksum is found after the old image is gone: byte 0 is already
    // 0x55, yet Loaded is false. A folder fails before the buffer is touched, so 0x12 and Loaded
    // both stay.
    EXPECT_EQ(image.Bytes()[0] == 0x55, loaded || (c.Result == FirmwareLoad::Outcome::Failed && !c.ImageKept))
        << "what the file holds up to its bad record";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirmwareLoading,
    ::testing::Values(LoadCase{"Good", [](const TempDir& d) { return Write(d, "app.hex", GoodHex); },
                               FirmwareLoad::Outcome::Loaded, "", "app.hex", false},
                      LoadCase{"BadChecksum",
                               [](const TempDir& d)
                               { return Write(d, "kaputt.hex", ":0100000055AB\n:00000001FF\n"); },
                               FirmwareLoad::Outcome::Failed, "Record-Prüfsumme üngültig (Zeile 1)",
                               "kaputt.hex", false},
                      LoadCase{"Missing", [](const TempDir& d) { return (d.Path() / "fehlt.hex").string(); },
                               FirmwareLoad::Outcome::Missing, "Datei nicht gefunden", "fehlt.hex", true},
                      // Something of that name that is no file: the loader says what.
                      LoadCase{"Folder",
                               [](const TempDir& d)
                               {
                                   // The name exists, so the outcome is Failed and not Missing,
                                   // although the message text is the same.
                                   std::filesystem::create_directory(d.Path() / "ordner.hex");
                                   return (d.Path() / "ordner.hex").string();
                               },
                               FirmwareLoad::Outcome::Failed, "Datei nicht gefunden", "ordner.hex", true}),
    [](const auto& info) { return std::string(info.param.Name); });

// Whether the file is there is the file system's answer.
TEST(FirmwareLoading, MissingIsWhatTheFileSystemSays)
{
    // The file really is on disk, but the empty fake denies it. Missing therefore shows that the
    // loader asks the file system it was given.
    TempDir dir;
    const std::string name = Write(dir, "app.hex", GoodHex);
    MemoryBuffer image(MaxMemorySize, true);
    EXPECT_EQ(LoadFirmwareFile(FakeFileSystem(), name, image).Result, FirmwareLoad::Outcome::Missing);
    EXPECT_FALSE(image.Loaded);
}

// Both separators count on every platform, so a Windows path is also cut correctly elsewhere. With
// nothing after the last separator the result is empty.
TEST(FirmwareLoading, FilePartIsAfterEitherSeparator)
{
    EXPECT_EQ(FileNamePart("C:\\Pakete\\app.hex"), "app.hex");
    EXPECT_EQ(FileNamePart("/home/a b/fw.hex"), "fw.hex");
    EXPECT_EQ(FileNamePart("fw.hex"), "fw.hex");
    EXPECT_EQ(FileNamePart("ordner/"), "");
}

} // namespace
} // namespace quarzel::test
