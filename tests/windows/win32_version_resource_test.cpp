// The VERSIONINFO resource that the Windows programs carry, read back as the window and the command
// line read their version texts.
#include "platform/version_info.h"
#include "platform/win32_version_resource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace quarzel
{
namespace
{

// The build folder as a Windows path (under Wine the build's Unix path lies on drive Z:).
std::string WindowsPath(std::string path)
{
    if (!path.empty() && path.front() == '/')
        path = "Z:" + path;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

void ExpectVersionTexts(const Win32VersionResource& resource)
{
    ASSERT_TRUE(resource.Loaded());
    EXPECT_EQ(resource.Entry("ProductName"), "Quarzel");
    EXPECT_EQ(resource.Entry("ProductVersion"), version::ProductVersion);
    EXPECT_EQ(resource.Entry("FileVersion"), version::FileVersion);
    EXPECT_EQ(resource.Entry("NoSuchEntry"), std::nullopt);
}

TEST(Win32VersionResource, RunningProgramReadsItsOwnResource)
{
    ExpectVersionTexts(Win32VersionResource());
}

TEST(Win32VersionResource, CommandLineProgramCarriesTheResource)
{
    const char* binaryDir = std::getenv("QUARZEL_BINARY_DIR");
    ASSERT_NE(binaryDir, nullptr);
    ExpectVersionTexts(Win32VersionResource(WindowsPath(binaryDir) + "\\cli\\quarzel-cli.exe"));
}

TEST(Win32VersionResource, FileWithoutResourceGivesNoEntries)
{
    Win32VersionResource missing("Z:\\no\\such\\program.exe");
    EXPECT_FALSE(missing.Loaded());
    EXPECT_EQ(missing.Entry("ProductName"), std::nullopt);
}

} // namespace
} // namespace quarzel
