/*
 * Checks that a claim on a log path excludes a second holder and is visible as a ".lock" file
 * beside the log for as long as it is held. Separate FileClaim objects in one process play the
 * rivals, and the folder listing shows the lock file come and go.
 */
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
    ASSERT_EQ(first.TryClaim(log), ClaimResult::Claimed);
    EXPECT_TRUE(Listed(folder.Path(), lock));

    FileClaim second;
    EXPECT_EQ(second.TryClaim(log), ClaimResult::HeldByOther);
    EXPECT_FALSE(second.Held());
    // A refused claim leaves the object usable for another path.
    EXPECT_EQ(second.TryClaim(folder.File("other_UpdateLog.txt")), ClaimResult::Claimed);

    first.Release();
    EXPECT_FALSE(Listed(folder.Path(), lock));
    EXPECT_EQ(first.TryClaim(log), ClaimResult::Claimed);

    FileClaim missing;
    // A missing folder is Failed, not HeldByOther, so a caller can tell an error from a rival.
    EXPECT_EQ(missing.TryClaim(folder.File("missing\\x_UpdateLog.txt")), ClaimResult::Failed);
    EXPECT_NE(missing.FailureText(), "");
}

} // namespace
} // namespace quarzel
