// Low latency on open, put back on every way the port closes; the adapter's sysfs attribute lives in
// a fake tree whose root the port is given.
#include "platform/posix_low_latency.h"
#include "platform/posix_serial_port.h"
#include "platform/serial_error.h"
#include "pty_pair.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace quarzel
{
namespace
{
namespace fs = std::filesystem;

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    return text;
}

// <root>/class/tty/<name>/device/latency_timer for the pseudo-terminal, holding content.
fs::path MakeTimer(const test::TempDir& root, const std::string& device, const std::string& content)
{
    const fs::path path = PosixLowLatency::LatencyTimerPath(device, root.Path().string());
    fs::create_directories(path.parent_path());
    std::ofstream(path) << content;
    return path;
}

TEST(PosixLowLatency, TimerPathFollowsTheDeviceName)
{
    test::PtyPair pty;
    const std::string name = fs::path(pty.SlavePath()).lexically_relative("/dev").generic_string();
    std::string sysfsName = name;
    std::replace(sysfsName.begin(), sysfsName.end(), '/', '!');
    EXPECT_EQ(PosixLowLatency::LatencyTimerPath(pty.SlavePath(), "/fake"),
              "/fake/class/tty/" + sysfsName + "/device/latency_timer");
    // A link to the device is resolved first.
    test::TempDir links;
    fs::create_symlink(pty.SlavePath(), links.Path() / "ttyLINK");
    EXPECT_EQ(PosixLowLatency::LatencyTimerPath((links.Path() / "ttyLINK").string(), "/fake"),
              "/fake/class/tty/" + sysfsName + "/device/latency_timer");
    // Outside /dev there is no sysfs entry to look for.
    EXPECT_EQ(PosixLowLatency::LatencyTimerPath(links.Path().string(), "/fake"), "");
    EXPECT_EQ(PosixLowLatency::LatencyTimerPath("/dev/no-such-device", "/fake"), "");
}

TEST(PosixLowLatency, OpenLowersTheTimerAndCloseRestoresIt)
{
    struct Case
    {
        const char* found; // the file's content before opening
        const char* whileOpen;
        bool lowered;
    };
    const Case cases[] = {
        {"16\n", "1", true},
        {"255", "1", true},
        {"1\n", "1", false},     // already low: left alone
        {"junk", "junk", false}, // not a number: left alone
    };
    for (const Case& c : cases)
    {
        test::PtyPair pty;
        test::TempDir sysfs;
        const fs::path timer = MakeTimer(sysfs, pty.SlavePath(), c.found);
        PosixSerialPort port;
        port.SetSysfsRoot(sysfs.Path().string());
        port.OpenPort(pty.SlavePath());
        ASSERT_TRUE(port.IsOpen()) << c.found;
        EXPECT_EQ(ReadText(timer), c.whileOpen) << c.found;
        EXPECT_EQ(port.LowLatency().TimerPath().empty(), !c.lowered) << c.found;
        port.ClosePort();
        EXPECT_EQ(ReadText(timer), ReadText(sysfs.Write("expected", c.found))) << c.found;
    }
}

TEST(PosixLowLatency, AnAdapterWithoutTimerOrAUnreadableOneIsLeftAlone)
{
    test::PtyPair pty;
    test::TempDir sysfs;
    PosixSerialPort port;
    port.SetSysfsRoot(sysfs.Path().string());
    port.OpenPort(pty.SlavePath());
    ASSERT_TRUE(port.IsOpen());
    EXPECT_EQ(port.LowLatency().TimerPath(), "");
    // A pseudo-terminal has no serial driver flags to set.
    EXPECT_FALSE(port.LowLatency().FlagSet());
    port.ClosePort();

    // A directory in the attribute's place cannot be read or written.
    fs::create_directories(PosixLowLatency::LatencyTimerPath(pty.SlavePath(), sysfs.Path().string()));
    port.OpenPort(pty.SlavePath());
    ASSERT_TRUE(port.IsOpen());
    EXPECT_EQ(port.LowLatency().TimerPath(), "");
}

TEST(PosixLowLatency, AHangUpClosesThePortAndRestoresTheTimer)
{
    test::PtyPair pty;
    test::TempDir sysfs;
    const fs::path timer = MakeTimer(sysfs, pty.SlavePath(), "16");
    PosixSerialPort port;
    port.SetSysfsRoot(sysfs.Path().string());
    port.OpenPort(pty.SlavePath());
    ASSERT_EQ(ReadText(timer), "1");
    pty.CloseMaster();
    try
    {
        port.ReadByte(200);
        ADD_FAILURE() << "no hang-up";
    }
    catch (const SerialError& e)
    {
        EXPECT_EQ(e.code(), SerialErrc::HangUp);
    }
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(ReadText(timer), "16");
}

} // namespace
} // namespace quarzel
