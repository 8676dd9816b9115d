#include "platform/com_port_names.h"
#include "platform/com_port_registration.h"
#include "platform/port_name.h"

#include "tests/support/child_process.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quarzel
{
namespace
{

using test::TempDir;

// The device a port name opens; "" for a text that names no port.
std::string DeviceOf(const std::string& text)
{
    const auto name = PortName::Parse(text);
    return name ? name->DevicePath() : std::string();
}

TEST(ComPortNames, FixedRuleBothWays)
{
    struct Case
    {
        int number;
        const char* device;
    };
    const Case cases[] = {{1, "/dev/ttyS0"},     {32, "/dev/ttyS31"},  {33, "/dev/ttyUSB0"},
                          {64, "/dev/ttyUSB31"}, {65, "/dev/ttyACM0"}, {255, "/dev/ttyACM190"}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(FixedRuleDevice(c.number), c.device);
        EXPECT_EQ(FixedRuleComNumber(c.device), c.number);
    }
    EXPECT_EQ(FixedRuleComNumber("ttyUSB2"), 35);
    for (const char* device : {"/dev/ttyS32", "/dev/ttyUSB32", "/dev/ttyACM191", "/dev/pts/3", "/dev/ttyS01",
                               "/dev/ttyAMA0", "/tmp/ttyS0", "ttyS", "/dev/ttyUSB"})
        EXPECT_EQ(FixedRuleComNumber(device), 0) << device;
    EXPECT_EQ(FixedRuleDevice(0), "");
    EXPECT_EQ(FixedRuleDevice(256), "");
}

TEST(ComPortNames, FolderFollowsEnvironment)
{
    {
        test::ScopedEnvironment ports("QUARZEL_PORTS_DIR", "/x/ports");
        test::ScopedEnvironment xdg("XDG_CONFIG_HOME", "/cfg");
        EXPECT_EQ(ComPortFolder(), "/x/ports");
    }
    {
        test::ScopedEnvironment ports("QUARZEL_PORTS_DIR", nullptr);
        test::ScopedEnvironment xdg("XDG_CONFIG_HOME", "/cfg");
        EXPECT_EQ(ComPortFolder(), "/cfg/quarzel/ports");
    }
    {
        test::ScopedEnvironment ports("QUARZEL_PORTS_DIR", nullptr);
        test::ScopedEnvironment xdg("XDG_CONFIG_HOME", nullptr);
        test::ScopedEnvironment home("HOME", "/home/u");
        EXPECT_EQ(ComPortFolder(), "/home/u/.config/quarzel/ports");
    }
    {
        // A relative XDG_CONFIG_HOME is invalid and ignored.
        test::ScopedEnvironment ports("QUARZEL_PORTS_DIR", nullptr);
        test::ScopedEnvironment xdg("XDG_CONFIG_HOME", "rel");
        test::ScopedEnvironment home("HOME", "/home/u");
        EXPECT_EQ(ComPortFolder(), "/home/u/.config/quarzel/ports");
    }
}

class ComPortLinks : public ::testing::Test
{
  protected:
    TempDir dir;
    test::ScopedEnvironment env{"QUARZEL_PORTS_DIR", dir.File("ports").c_str()};
};

TEST_F(ComPortLinks, RegisterListResolveUnregister)
{
    EXPECT_TRUE(ListComPortLinks().empty()); // folder not there yet
    RegisterComPortLink(40, "/dev/zero");
    RegisterComPortLink(3, "/dev/null");

    auto links = ListComPortLinks();
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].Number, 3);
    EXPECT_EQ(links[0].Target, "/dev/null");
    EXPECT_TRUE(links[0].IsPort);
    EXPECT_EQ(links[1].Number, 40);
    EXPECT_EQ(links[1].Target, "/dev/zero");

    // A link overrides the fixed rule (COM40 would be /dev/ttyUSB7); other numbers keep the rule.
    EXPECT_EQ(DeviceOf("COM40"), dir.File("ports/COM40"));
    EXPECT_EQ(DeviceOf("com40"), dir.File("ports/COM40"));
    EXPECT_EQ(DeviceOf("COM41"), "/dev/ttyUSB8");
    EXPECT_EQ(DeviceOf("/dev/ttyACM3"), "/dev/ttyACM3");
    EXPECT_EQ(DeviceOf("COM300"), "");
    EXPECT_EQ(DeviceOf("ttyS0"), "");
    // Back from a device to the number it is listed under: the link's, else the rule's while free.
    EXPECT_EQ(ComNumberOfDevice("/dev/zero"), 40);
    EXPECT_EQ(ComNumberOfDevice("/dev/ttyUSB8"), 41);
    EXPECT_EQ(ComNumberOfDevice("/dev/ttyUSB7"), 0);
    EXPECT_EQ(PortName::Parse("/dev/null")->ListedNumber(), 3);

    // Re-registering replaces; unregistering with a foreign target leaves the link alone.
    RegisterComPortLink(40, "/dev/pts/9");
    EXPECT_FALSE(UnregisterComPortLink(40, "/dev/zero"));
    EXPECT_TRUE(UnregisterComPortLink(40, "/dev/pts/9"));
    EXPECT_FALSE(UnregisterComPortLink(40));
    EXPECT_TRUE(UnregisterComPortLink(3));
    EXPECT_TRUE(ListComPortLinks().empty());
}

TEST_F(ComPortLinks, ListingSkipsForeignEntries)
{
    RegisterComPortLink(5, "/nonexistent/device");
    fs::path folder = ComPortFolder();
    fs::create_symlink("/dev/null", folder / "com6");
    fs::create_symlink("/dev/null", folder / "COM07");
    fs::create_symlink("/dev/null", folder / "notes");
    std::ofstream(folder / "COM8") << "plain file";

    auto links = ListComPortLinks();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].Number, 5);
    EXPECT_FALSE(links[0].IsPort);
}

// A registration lives as long as its process: killed, its link no longer names a port for
// listing or opening, even though the link and its device are still there.
TEST_F(ComPortLinks, LinkOfAVanishedOwnerIsNoPort)
{
    {
        const ComPortRegistration live(12, "/dev/zero");
        const auto links = ListComPortLinks();
        ASSERT_EQ(links.size(), 1u);
        EXPECT_TRUE(links[0].IsPort);
        EXPECT_EQ(DeviceOf("COM12"), dir.File("ports/COM12"));
    }
    EXPECT_TRUE(ListComPortLinks().empty()) << "an orderly end removes the link";

    test::ChildProcess owner(
        []() -> int
        {
            const ComPortRegistration killed(12, "/dev/zero");
            _exit(0); // no destructor: as if killed
        });
    ASSERT_GE(owner.WaitForExit(), 0);
    auto links = ListComPortLinks();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_FALSE(links[0].IsPort);
    EXPECT_EQ(DeviceOf("COM12"), "/dev/ttyS11") << "the fixed rule applies as if there were no link";

    // A link made by hand afterwards, to another device, counts again; a new owner takes over.
    RegisterComPortLink(12, "/dev/null");
    EXPECT_TRUE(ListComPortLinks()[0].IsPort);
    RegisterComPortLink(12, "/dev/zero");
    EXPECT_FALSE(ListComPortLinks()[0].IsPort);
    const ComPortRegistration successor(12, "/dev/zero");
    EXPECT_TRUE(ListComPortLinks()[0].IsPort);
}

// A second simulator with the same --com number is refused: taking the link over would cut the first
// one's line, and its end would remove the link the first still needs.
TEST_F(ComPortLinks, NumberThatNamesAPortIsNotTakenOver)
{
    {
        const ComPortRegistration first(12, "/dev/zero");
        EXPECT_THAT(
            [] { ComPortRegistration second(12, "/dev/null"); },
            ::testing::ThrowsMessage<std::system_error>(::testing::HasSubstr("COM12 is in use already")));
        EXPECT_EQ(DeviceOf("COM12"), dir.File("ports/COM12"));
        EXPECT_EQ(ListComPortLinks().at(0).Target, "/dev/zero");
    }
    RegisterComPortLink(13, "/dev/null");
    EXPECT_THROW(ComPortRegistration(13, "/dev/zero"), std::system_error) << "a link made by hand counts too";
    // Free again once the first has ended, or when the hand-made link's device is gone.
    const ComPortRegistration next(12, "/dev/null");
    RegisterComPortLink(14, dir.File("gone"));
    const ComPortRegistration missing(14, "/dev/zero");
    EXPECT_EQ(ListComPortLinks().size(), 3u);
}

TEST_F(ComPortLinks, RelativeTargetsBecomeAbsolute)
{
    fs::path folder = ComPortFolder();
    fs::create_directories(folder);
    fs::create_symlink("../dev/x", folder / "COM9");
    auto links = ListComPortLinks();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].Target, dir.File("dev/x"));
}

TEST_F(ComPortLinks, BadNumbersAreRefused)
{
    EXPECT_THROW(RegisterComPortLink(0, "/dev/null"), std::invalid_argument);
    EXPECT_THROW(RegisterComPortLink(256, "/dev/null"), std::invalid_argument);
    EXPECT_FALSE(UnregisterComPortLink(0));
}

} // namespace
} // namespace quarzel
