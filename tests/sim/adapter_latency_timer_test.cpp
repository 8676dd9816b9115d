// The simulated adapter holds the device's bytes for its timer, passes a full buffer at once, and
// reads its timer from the file that stands for the sysfs attribute.
#include "sim/adapter_latency_timer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace quarzel::sim
{
namespace
{

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    return text;
}

TEST(AdapterLatencyTimer, WithoutAdapterBytesPassAtOnce)
{
    AdapterLatencyTimer timer(0, "");
    EXPECT_FALSE(timer.Active());
    EXPECT_EQ(timer.Hold("\xA9", 5), "\xA9");
    EXPECT_EQ(timer.ReleaseUs(), -1);
}

TEST(AdapterLatencyTimer, HoldsUntilTheTimerRunsOutOrTheBufferIsFull)
{
    AdapterLatencyTimer timer(16, "");
    EXPECT_EQ(timer.Hold("\xA9", 1000), "");
    EXPECT_EQ(timer.ReleaseUs(), 17000);
    // Later bytes join the batch; the timer counts from its first byte.
    EXPECT_EQ(timer.Hold("\xAA", 9000), "");
    EXPECT_EQ(timer.Hold("", 16999), "");
    EXPECT_EQ(timer.Hold("", 17000), "\xA9\xAA");
    EXPECT_EQ(timer.ReleaseUs(), -1);

    const std::string full(AdapterLatencyTimer::BufferSize, 'x');
    EXPECT_EQ(timer.Hold(full.substr(0, 10), 20000), "");
    EXPECT_EQ(timer.Hold(full.substr(10), 20100), full);
}

TEST(AdapterLatencyTimer, TheFileSetsTheTimer)
{
    test::TempDir folder;
    const std::string file = folder.File("latency_timer");
    AdapterLatencyTimer timer(16, file);
    EXPECT_EQ(ReadText(file), "16");

    // The host lowers it, as through sysfs.
    std::ofstream(file, std::ios::trunc) << "1\n";
    EXPECT_EQ(timer.Hold("\xA9", 0), "");
    EXPECT_EQ(timer.ReleaseUs(), 1000);
    EXPECT_EQ(timer.Hold("", 1000), "\xA9");

    // An empty file (a write half done) or junk keeps the last value.
    for (const char* content : {"", "fast", "300"})
    {
        std::ofstream(file, std::ios::trunc) << content;
        EXPECT_EQ(timer.CurrentMs(), 1) << content;
    }
}

} // namespace
} // namespace quarzel::sim
