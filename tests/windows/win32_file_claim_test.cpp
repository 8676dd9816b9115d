#include "platform/file_claim.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quarzel
{
namespace
{

TEST(FileClaim, OneHolderAtATimeAndTheLockFileGoesWithIt)
{
    test::TempDir folder;
    // A name with an umlaut: the lock file is opened through the wide API.
    const std::string log = folder.File("Gerät.hex_COM5_UpdateLog.txt");
    const std::filesystem::path lock =
        folder.Path() / std::filesystem::path(u8"Gerät.hex_COM5_UpdateLog.txt.lock");
    FileClaim first;
    ASSERT_TRUE(first.TryClaim(log));
    EXPECT_TRUE(std::filesystem::exists(lock));

    FileClaim second;
    EXPECT_FALSE(second.TryClaim(log));
    EXPECT_FALSE(second.Held());
    EXPECT_TRUE(second.TryClaim(folder.File("other_UpdateLog.txt")));

    first.Release();
    EXPECT_FALSE(std::filesystem::exists(lock));
    EXPECT_TRUE(first.TryClaim(log));

    FileClaim missing;
    EXPECT_FALSE(missing.TryClaim(folder.File("missing\\x_UpdateLog.txt")));
}

} // namespace
} // namespace quarzel
