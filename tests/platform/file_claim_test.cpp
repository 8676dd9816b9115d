#include "platform/file_claim.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace quarzel
{
namespace
{

// Whether another process can claim the name now.
bool OtherProcessCanClaim(const std::string& name)
{
    const pid_t child = fork();
    if (child == 0)
    {
        FileClaim claim;
        _exit(claim.TryClaim(name) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(FileClaim, OneHolderAtATimeAcrossProcessesAndThreads)
{
    test::TempDir folder;
    const std::string log = folder.File("fw.hex_UpdateLog.txt");
    FileClaim first;
    ASSERT_TRUE(first.TryClaim(log));
    EXPECT_TRUE(first.Held());
    EXPECT_TRUE(std::filesystem::exists(log + ".lock"));

    FileClaim second;
    EXPECT_FALSE(second.TryClaim(log));
    EXPECT_FALSE(second.Held());
    EXPECT_FALSE(OtherProcessCanClaim(log));

    // Another name is free.
    EXPECT_TRUE(second.TryClaim(folder.File("fw.hex_COM5_UpdateLog.txt")));

    first.Release();
    EXPECT_FALSE(std::filesystem::exists(log + ".lock"));
    EXPECT_TRUE(OtherProcessCanClaim(log));
    EXPECT_TRUE(first.TryClaim(log));
}

TEST(FileClaim, EndsWithItsHolder)
{
    test::TempDir folder;
    const std::string log = folder.File("fw.hex_UpdateLog.txt");
    {
        FileClaim moved;
        {
            FileClaim claim;
            ASSERT_TRUE(claim.TryClaim(log));
            moved = std::move(claim);
        }
        EXPECT_TRUE(moved.Held());
        EXPECT_FALSE(OtherProcessCanClaim(log));
    }
    EXPECT_TRUE(OtherProcessCanClaim(log));

    // A holder that died left its lock file behind: the lock went with it.
    const pid_t child = fork();
    if (child == 0)
    {
        FileClaim claim;
        if (!claim.TryClaim(log))
            _exit(1);
        _exit(0); // no destructor: the file stays, unlocked
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(std::filesystem::exists(log + ".lock"));
    FileClaim after;
    EXPECT_TRUE(after.TryClaim(log));
}

TEST(FileClaim, FolderThatDoesNotExistGivesNoClaim)
{
    test::TempDir folder;
    FileClaim claim;
    EXPECT_FALSE(claim.TryClaim(folder.File("missing/fw.hex_UpdateLog.txt")));
    EXPECT_FALSE(claim.Held());
}

} // namespace
} // namespace quarzel
