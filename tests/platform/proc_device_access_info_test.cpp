// Who may use a device and who holds it, from a fake /proc tree and group file.
#include "platform/proc_device_access_info.h"
#include "pty_pair.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace quarzel
{
namespace
{
namespace fs = std::filesystem;

// A process in the fake tree with the given open files.
void AddProcess(const test::TempDir& proc, const std::string& pid, const std::string& comm,
                const std::vector<std::string>& files)
{
    const fs::path dir = proc.Path() / pid;
    fs::create_directories(dir / "fd");
    // An empty name leaves the file out, so reading it fails.
    if (!comm.empty())
        std::ofstream(dir / "comm") << comm << '\n';
    int fd = 0;
    for (const std::string& file : files)
        fs::create_symlink(file, dir / "fd" / std::to_string(fd++));
}

TEST(ProcDeviceAccessInfo, ListsTheOtherProcessesThatHoldTheDevice)
{
    test::PtyPair pty;
    test::PtyPair other;
    test::TempDir proc;
    AddProcess(proc, "100", "holder", {"/dev/null", pty.SlavePath()});
    AddProcess(proc, "200", "bystander", {"/dev/null", other.SlavePath()});
    AddProcess(proc, "300", "", {pty.SlavePath()}); // its name cannot be read
    AddProcess(proc, "42", "ourselves", {pty.SlavePath()});
    AddProcess(proc, "net", "", {pty.SlavePath()}); // not a process
    // 42 is passed as our own process id, so process 42 must be missing from the list although it
    // has the device open.
    const ProcDeviceAccessInfo info(proc.Path().string(), "/etc/group", 42);

    std::vector<std::string> holders = info.Holders(pty.SlavePath());
    // Directory entries come in no fixed order; sorted, '?' stands before 'h'.
    std::sort(holders.begin(), holders.end());
    EXPECT_EQ(holders, (std::vector<std::string>{"? (PID 300)", "holder (PID 100)"}));
    // The bystander is found for its own terminal, so its absence above comes from the device, not
    // from an unreadable entry.
    EXPECT_TRUE(info.Holders(other.SlavePath()) == std::vector<std::string>{"bystander (PID 200)"});
    // Not a character device, or no /proc at all: nothing to tell.
    EXPECT_TRUE(info.Holders(proc.Path().string()).empty());
    EXPECT_TRUE(ProcDeviceAccessInfo((proc.Path() / "missing").string()).Holders(pty.SlavePath()).empty());
}

TEST(ProcDeviceAccessInfo, NamesTheGroupOnlyWhenItMayReadAndWrite)
{
    test::PtyPair pty;
    test::TempDir folder;
    const gid_t gid = getegid();
    // "short" has no fields and must be skipped without ending the search. Run with group 0, both
    // "root" and "testers" carry that id, and the first line wins.
    const std::string groups = folder
                                   .Write("group", "root:x:0:\nshort\ntesters:x:" + std::to_string(gid) +
                                                       ":alice,bob\nother:x:9999:\n")
                                   .string();
    // A user id of -1 leaves the owner as it is. The process's own group is used because an owner
    // without root's rights may only hand a file to a group it belongs to.
    ASSERT_EQ(chown(pty.SlavePath().c_str(), static_cast<uid_t>(-1), gid), 0);
    const ProcDeviceAccessInfo info("/proc", groups);
    struct Case
    {
        mode_t mode;
        std::string group;
    };
    // Only the group's bits count, and both are needed: 0620 lets it write but not read, 0640 read
    // but not write, while 0060 is enough without any right for the owner.
    const Case cases[] = {{0660, gid == 0 ? "root" : "testers"},
                          {0620, ""},
                          {0600, ""},
                          {0640, ""},
                          {0060, gid == 0 ? "root" : "testers"}};
    for (const Case& c : cases)
    {
        ASSERT_EQ(chmod(pty.SlavePath().c_str(), c.mode), 0);
        EXPECT_EQ(info.GrantingGroup(pty.SlavePath()), c.group) << std::oct << c.mode;
    }
    // The last case left mode 0060, so the group does have access here; only its name cannot be
    // looked up.
    EXPECT_EQ(
        ProcDeviceAccessInfo("/proc", (folder.Path() / "missing").string()).GrantingGroup(pty.SlavePath()),
        "");
    EXPECT_EQ(info.GrantingGroup("/dev/no-such-device"), "");
}

} // namespace
} // namespace quarzel
