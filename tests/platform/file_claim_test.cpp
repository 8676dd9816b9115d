/*
 * Checks that a claim on a name has one holder at a time, within a process and between processes,
 * and that it ends with its holder. Rival claims run in child processes, which the parent judges
 * by their exit code or by what they write to standard output. The last test makes the lock file
 * impossible to create and expects a failure with a text, distinct from the refusal a held name
 * gives.
 */
#include "platform/file_claim.h"

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

namespace quarzel
{
namespace
{

// Whether another process can claim the name now.
bool OtherProcessCanClaim(const std::string& name)
{
    test::ChildProcess child(
        [&name]() -> int
        {
            FileClaim claim;
            // _exit skips the destructor, so a successful probe leaves its lock file behind; the
            // lock itself ends with the process, and the name is free again.
            _exit(claim.TryClaim(name) == ClaimResult::Claimed ? 0 : 1);
        });
    return child.WaitForExit() == 0;
}

TEST(FileClaim, OneHolderAtATimeAcrossProcessesAndThreads)
{
    test::TempDir folder;
    const std::string log = folder.File("fw.hex_UpdateLog.txt");
    FileClaim first;
    ASSERT_EQ(first.TryClaim(log), ClaimResult::Claimed);
    EXPECT_TRUE(first.Held());
    EXPECT_TRUE(std::filesystem::exists(log + ".lock"));

    FileClaim second;
    // The same process must be refused as well. A lock owned by the process as a whole, such as
    // fcntl's F_SETLK, would let this second object in.
    EXPECT_EQ(second.TryClaim(log), ClaimResult::HeldByOther);
    EXPECT_EQ(second.FailureText(), "");
    EXPECT_FALSE(second.Held());
    EXPECT_FALSE(OtherProcessCanClaim(log));

    // Another name is free.
    EXPECT_EQ(second.TryClaim(folder.File("fw.hex_COM5_UpdateLog.txt")), ClaimResult::Claimed);

    first.Release();
    // Looked at before the next probe, because a probe that gets the claim leaves a lock file of
    // its own.
    EXPECT_FALSE(std::filesystem::exists(log + ".lock"));
    EXPECT_TRUE(OtherProcessCanClaim(log));
    EXPECT_EQ(first.TryClaim(log), ClaimResult::Claimed);
}

TEST(FileClaim, EndsWithItsHolder)
{
    test::TempDir folder;
    const std::string log = folder.File("fw.hex_UpdateLog.txt");
    {
        FileClaim moved;
        {
            FileClaim claim;
            ASSERT_EQ(claim.TryClaim(log), ClaimResult::Claimed);
            // The block's end destroys the moved-from object, which must not release the claim it
            // gave away.
            moved = std::move(claim);
        }
        EXPECT_TRUE(moved.Held());
        EXPECT_FALSE(OtherProcessCanClaim(log));
    }
    EXPECT_TRUE(OtherProcessCanClaim(log));

    // A holder that died left its lock file behind: the lock went with it.
    test::ChildProcess holder(
        [&log]() -> int
        {
            FileClaim claim;
            if (claim.TryClaim(log) != ClaimResult::Claimed)
                _exit(1);
            _exit(0); // no destructor: the file stays, unlocked
        });
    ASSERT_EQ(holder.WaitForExit(), 0);
    EXPECT_TRUE(std::filesystem::exists(log + ".lock"));
    FileClaim after;
    EXPECT_EQ(after.TryClaim(log), ClaimResult::Claimed);
}

// A lock file that cannot be made is no other run: the claim fails and says why.
struct FailureCase
{
    const char* Name;
    // Prepares the folder and gives the log's name.
    std::function<std::string(const test::TempDir&)> Prepare;
    // Descriptor limit for the claim; 0: unchanged.
    rlim_t DescriptorLimit = 0;
    // The folder without write access (as user "nobody" when the test runs as root).
    bool ReadOnly = false;
};

class FileClaimFailure : public ::testing::TestWithParam<FailureCase>
{
};

void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.Name;
}

TEST_P(FileClaimFailure, IsFailedNotHeld)
{
    const FailureCase& c = GetParam();
    test::TempDir folder;
    const std::string log = c.Prepare(folder);
    // In a child, so a lowered limit stays there.
    if (c.ReadOnly)
        std::filesystem::permissions(
            folder.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                               std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
    test::ChildProcess child(
        [&c, &log]() -> int
        {
            // Root passes over the mode bits and could still create the lock file in a read-only
            // folder. setuid comes last, since the two calls before it need root's rights.
            if (c.ReadOnly && geteuid() == 0 &&
                (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
                _exit(3);
            if (c.DescriptorLimit != 0)
            {
                // Fill every descriptor below the limit first.
                rlimit limit{c.DescriptorLimit, c.DescriptorLimit};
                setrlimit(RLIMIT_NOFILE, &limit);
                // With a limit of 16 the descriptors run from 0 to 15. dup fails once all are
                // taken, so TryClaim has none left for the lock file, while the open standard
                // output can still carry the report.
                while (dup(STDOUT_FILENO) >= 0)
                {
                }
            }
            FileClaim claim;
            const ClaimResult result = claim.TryClaim(log);
            // One digit for the result, 'H' or '-' for Held(), then the text. The parent cuts
            // after two characters, so the enum's values must keep to one digit.
            const std::string report =
                std::to_string(static_cast<int>(result)) + (claim.Held() ? "H" : "-") + claim.FailureText();
            if (write(STDOUT_FILENO, report.data(), report.size()) < 0)
                _exit(2);
            _exit(0);
        });
    const int code = child.WaitForExit();
    const std::string report = child.Text();
    // Given back before the assertions, as a failing ASSERT returns at once and would leave the
    // folder without write access.
    std::filesystem::permissions(folder.Path(), std::filesystem::perms::owner_all);
    ASSERT_EQ(code, 0);
    ASSERT_GE(report.size(), 2u);
    EXPECT_EQ(report.substr(0, 2), std::to_string(static_cast<int>(ClaimResult::Failed)) + "-") << report;
    // The lock file's name and the system's reason.
    EXPECT_EQ(report.rfind(log + ".lock: ", 2), 2u) << report;
    // 2 characters of state and 7 of ".lock: " surround the name; anything longer means that a
    // reason follows.
    EXPECT_GT(report.size(), 2 + log.size() + 7) << report;
}

// NameTooLong works by the suffix: 251 characters are still a valid file name, but ".lock" makes
// it 256, one more than the usual limit of 255 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileClaimFailure,
    ::testing::Values(
        FailureCase{"MissingFolder",
                    [](const test::TempDir& f) { return f.File("missing/fw.hex_UpdateLog.txt"); }},
        FailureCase{"LockIsAFolder",
                    [](const test::TempDir& f)
                    {
                        std::filesystem::create_directory(f.File("fw.hex_UpdateLog.txt.lock"));
                        return f.File("fw.hex_UpdateLog.txt");
                    }},
        FailureCase{"LockIsADanglingLink",
                    [](const test::TempDir& f)
                    {
                        // "gone" does not exist. A plain open with O_CREAT would follow the link
                        // and create it, and the claim would succeed instead of failing.
                        std::filesystem::create_symlink(f.File("gone"), f.File("fw.hex_UpdateLog.txt.lock"));
                        return f.File("fw.hex_UpdateLog.txt");
                    }},
        FailureCase{"NameTooLong", [](const test::TempDir& f) { return f.File(std::string(251, 'n')); }},
        FailureCase{"NoDescriptorLeft", [](const test::TempDir& f) { return f.File("fw.hex_UpdateLog.txt"); },
                    16},
        FailureCase{"ReadOnlyFolder", [](const test::TempDir& f) { return f.File("fw.hex_UpdateLog.txt"); },
                    0, true}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.Name); });

} // namespace
} // namespace quarzel
