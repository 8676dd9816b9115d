// Where the window's settings file lives: beside the program unless it is installed.
#include "platform/program_folders.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"
#include "update/settings_location.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quarzel
{
namespace
{

namespace fs = std::filesystem;


class SettingsLocationTest : public ::testing::Test
{
  protected:
    // Builds the program paths handed to the code under test. It joins text and creates nothing on
    // disk, so a program named here need not exist.
    std::string Path(const std::string& relative) const { return (temp.Path() / relative).string(); }
    void MakeFolder(const std::string& relative) const { fs::create_directories(temp.Path() / relative); }

    test::TempDir temp;
    // Must stay below temp: members are built in declaration order, and this one already reads
    // temp.Path(). It points the user's configuration folder into the temporary folder, so the
    // result does not depend on the machine's own settings.
    test::ScopedEnvironment config{"XDG_CONFIG_HOME", (temp.Path() / "config").string()};
};

TEST_F(SettingsLocationTest, BesideAProgramInABuildOrPackageFolder)
{
    MakeFolder("pak");
    for (const char* exe : {"pak/quarzel", "bin/quarzel"}) // no share/quarzel: not installed
    {
        const SettingsLocation where = SettingsFileLocation(Path(exe));
        EXPECT_EQ(fs::path(where.FileName), fs::path(Path(exe)).parent_path() / "Quarzel.ini") << exe;
        EXPECT_FALSE(where.InUserFolder) << exe;
    }
}

TEST_F(SettingsLocationTest, InstalledProgramUsesTheUserFolderUnlessAFileIsBeside)
{
    MakeFolder("usr/bin");
    // A share/quarzel folder next to bin is what makes usr/bin/quarzel count as installed.
    MakeFolder("usr/share/quarzel/translations");
    const std::string exe = Path("usr/bin/quarzel");
    EXPECT_EQ(fs::path(InstalledDataFolder(exe)), temp.Path() / "usr" / "share" / "quarzel");
    SettingsLocation where = SettingsFileLocation(exe);
    EXPECT_EQ(fs::path(where.FileName), temp.Path() / "config" / "quarzel" / "Quarzel.ini");
    EXPECT_TRUE(where.InUserFolder);

    // The program path stays the same and one file is added, so that file alone must turn the
    // answer. An answer remembered from the first call would fail here.
    temp.Write("usr/bin/Quarzel.ini", "[Quarzel]\n");
    where = SettingsFileLocation(exe);
    EXPECT_EQ(fs::path(where.FileName), temp.Path() / "usr" / "bin" / "Quarzel.ini");
    EXPECT_FALSE(where.InUserFolder);
}

} // namespace
} // namespace quarzel
