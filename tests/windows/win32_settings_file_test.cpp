// The settings file through the Windows branch of the atomic write (MoveFileEx over the old file),
// which only the Windows build runs; the POSIX settings tests cover the file format itself.
#include "i18n/exception.h"
#include "support/read_file.h"
#include "update/atomic_file.h"
#include "update/settings_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace fs = std::filesystem;

namespace quarzel
{
namespace
{

class Win32SettingsFile : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("quarzel-win-" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        file = (dir / "Quarzel.ini").string();
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    fs::path dir;
    std::string file;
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
