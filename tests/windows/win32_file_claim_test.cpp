#include "platform/file_claim.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quarzel
{
namespace
{

// Listed, not opened: the held lock file shares with nobody, not even a look at its attributes.
bool Listed(const std::filesystem::path& folder, const std::string& name)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename() == name)
            return true;
    return false;
}

TEST(FileClaim, OneHolderAtATimeAndTheLockFileGoesWithIt)
{
    test::TempDir folder;
    const std::string log = folder.File("fw.hex_COM5_UpdateLog.txt");
    const std::string lock = "fw.hex_COM5_UpdateLog.txt.lock";
    FileClaim first;
    ASSERT_TRUE(first.TryClaim(log));
    EXPECT_TRUE(Listed(folder.Path(), lock));

    FileClaim second;
    EXPECT_FALSE(second.TryClaim(log));
    EXPECT_FALSE(second.Held());
    EXPECT_TRUE(second.TryClaim(folder.File("other_UpdateLog.txt")));

    first.Release();
    EXPECT_FALSE(Listed(folder.Path(), lock));
    EXPECT_TRUE(first.TryClaim(log));

    FileClaim missing;
    EXPECT_FALSE(missing.TryClaim(folder.File("missing\\x_UpdateLog.txt")));
}

} // namespace
} // namespace quarzel
