// A whole session over a line paced at 4800 baud: the waits for acknowledgements and verdicts only
// hold because the host lets its output leave the line before it starts each timed wait.
#include "tests/support/devsim_process.h"
#include "tests/support/session_driver.h"
#include "tests/support/read_file.h"
#include "tests/support/test_image.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace quarzel::test
{
namespace
{

TEST(SlowLine, SixteenKiBAt4800Baud)
{
    TempDir folder;
    DevsimProcess devsim(
        {"--baud", "4800", "--page-write-ms", "5", "--once", "--flash-out", folder.File("flash.bin")});
    auto image = MakeTestImage(16384, 7);
    SessionOptions options;
    options.BaudRate = 4800;
    SessionReport report = SessionDriver::Run(devsim.Port(), *image, options);
    EXPECT_EQ(report.FailedStep, "") << report.Message;
    EXPECT_TRUE(report.Started);
    EXPECT_EQ(devsim.Wait(10000), 0);
    EXPECT_EQ(ReadFile(folder.File("flash.bin")), ImageBytes(*image));
}

} // namespace
} // namespace quarzel::test
