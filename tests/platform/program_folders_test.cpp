// Where the program finds the user's configuration folder and its translations.
#include "platform/program_folders.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quarzel
{
namespace
{

namespace fs = std::filesystem;

// Each test gets its own temporary tree and an absolute XDG_CONFIG_HOME inside it, so no result
// depends on the account that runs the test.
class ProgramFoldersTest : public ::testing::Test
{
  protected:
    std::string Path(const std::string& relative) const { return (temp.Path() / relative).string(); }
    void MakeFolder(const std::string& relative) const { fs::create_directories(temp.Path() / relative); }

    // Must stay declared before config: members are initialised in declaration order, and config's
    // initialiser already calls temp.Path().
    test::TempDir temp;
    test::ScopedEnvironment config{"XDG_CONFIG_HOME", (temp.Path() / "config").string()};
};

TEST_F(ProgramFoldersTest, ConfigurationFolderFallsBackToHome)
{
    const test::ScopedEnvironment home("HOME", Path("home"));
    for (const std::string& xdg : {std::string(), std::string("relative/config")})
    {
        // An empty value and a relative one must both be ignored in favour of HOME.
        const test::ScopedEnvironment unset("XDG_CONFIG_HOME", xdg);
        EXPECT_EQ(fs::path(UserConfigFolder()), temp.Path() / "home" / ".config" / "quarzel") << xdg;
    }
    // The inner overrides have ended, so the fixture's absolute value applies again and wins over
    // HOME, which is still set.
    EXPECT_EQ(fs::path(UserConfigFolder()), temp.Path() / "config" / "quarzel");
}

// Compared as paths: the separators differ on Windows.
std::vector<fs::path> AsPaths(const std::vector<std::string>& names)
{
    return {names.begin(), names.end()};
}

TEST_F(ProgramFoldersTest, TranslationsBesideFirstThenInstalled)
{
    MakeFolder("usr/bin");
    const fs::path bin = temp.Path() / "usr" / "bin";
    // The bin/translations folder was never created and is still listed, while the installed one
    // is left out because usr/share/quarzel is missing.
    EXPECT_EQ(AsPaths(TranslationFolders(Path("usr/bin/quarzel"))),
              std::vector<fs::path>{bin / "translations"});
    MakeFolder("usr/share/quarzel");
    EXPECT_EQ(AsPaths(TranslationFolders(Path("usr/bin/quarzel"))),
              (std::vector<fs::path>{bin / "translations",
                                     temp.Path() / "usr" / "share" / "quarzel" / "translations"}));
    // Without a program path there is nothing to search beside, so the result is empty.
    EXPECT_TRUE(TranslationFolders("").empty());
}

} // namespace
} // namespace quarzel
