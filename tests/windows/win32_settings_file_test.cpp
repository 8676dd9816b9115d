// The settings file through the Windows branch of the atomic write (MoveFileEx over the old file),
// which only the Windows build runs; the POSIX settings tests cover the file format itself.
#include "i18n/exception.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"
#include "update/atomic_file.h"
#include "update/settings_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace quarzel
{
namespace
{

class Win32SettingsFile : public ::testing::Test
{
  protected:
    test::TempDir folder;
    fs::path dir = folder.Path();
    std::string file = folder.File("Quarzel.ini");
};

TEST_F(Win32SettingsFile, ReplacesTheOldFileAndLeavesNoTemporaryFile)
{
    WriteFileAtomically(file, "alt");
    WriteFileAtomically(file, "neu\r\n");
    EXPECT_EQ(test::ReadFile(file), "neu\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(Win32SettingsFile, SavedSettingsReadBackUnchanged)
{
    SettingsFile values;
    values.ComPort = 12;
    values.FirmwareKey = "$48$69";
    WriteSettingsFile(file, values);
    values.ComPort = 7;
    WriteSettingsFile(file, values);
    const SettingsFile back = ReadSettingsFile(file);
    EXPECT_EQ(back.ComPort, 7);
    EXPECT_EQ(back.FirmwareKey, "$48$69");
    EXPECT_EQ(SettingsFileText(back), SettingsFileText(values));
}

TEST_F(Win32SettingsFile, FailedReplaceLeavesNoTemporaryFile)
{
    // A folder where the file should be cannot be replaced by a file.
    fs::create_directory(file);
    EXPECT_THROW(WriteFileAtomically(file, "neu"), Exception);
    EXPECT_TRUE(fs::is_directory(file));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    EXPECT_THROW(WriteFileAtomically((dir / "fehlt" / "Quarzel.ini").string(), "x"), Exception);
}

} // namespace
} // namespace quarzel
