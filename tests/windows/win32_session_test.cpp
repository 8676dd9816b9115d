// Whole bootloader sessions through the Win32 serial layer under Wine, against quarzel-devsim.
// scripts/test-windows.sh starts the simulators, links each pseudo-terminal as a Wine COM port and
// names the folder of their flash files in QUARZEL_WIN_DEVSIM_DIR (a Windows path):
//   COM7  quarzel-devsim --once --flash-out <dir>/flash_COM7.bin                      two-wire line
//   COM8  quarzel-devsim --once --one-wire --invert --flash-out <dir>/flash_COM8.bin  one-wire, inverted
//   COM9  quarzel-devsim --fault hangup --fault-block 2                         line gone mid-transfer
#include "tests/support/complete_session.h"
#include "i18n/catalogue.h"
#include "i18n/messages.h"
#include "tests/support/session_driver.h"
#include "tests/support/read_file.h"
#include "tests/support/test_image.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace quarzel::test
{
namespace
{

struct LineCase
{
    const char* name;
    const char* port;
    bool invert;
    WireMode wireMode;
    int imageSize;
};

class Win32WholeSession : public ::testing::TestWithParam<LineCase>
{
  protected:
    void SetUp() override
    {
        const char* dir = std::getenv("QUARZEL_WIN_DEVSIM_DIR");
        if (!dir)
            GTEST_SKIP() << "QUARZEL_WIN_DEVSIM_DIR not set (scripts/test-windows.sh starts the simulators)";
        m_dir = dir;
    }

    // The simulator writes its flash file after the last block; wait for it to hold the image.
    std::string FlashOf(const std::string& port, const std::string& expected)
    {
        // Not "COM7.bin": Windows takes any file named like a device, whatever its extension, for the device.
        const std::string path = m_dir + "\\flash_" + port + ".bin";
        std::string flash;
        for (int waited = 0; waited < 10000; waited += 50)
        {
            flash = ReadFile(path);
            if (flash == expected)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return flash;
    }

    std::string m_dir;
};

TEST_P(Win32WholeSession, ProgramsTheImageTheDeviceThenHolds)
{
    const LineCase& line = GetParam();
    auto image = MakeTestImage(line.imageSize);
    SessionOptions options;
    options.Invert = line.invert;

    SessionReport report = SessionDriver::Run(line.port, *image, options);

    ExpectCompleteSession(report, line.wireMode);
    EXPECT_EQ(FlashOf(line.port, ImageBytes(*image)), ImageBytes(*image));
}

INSTANTIATE_TEST_SUITE_P(Lines, Win32WholeSession,
                         ::testing::Values(LineCase{"TwoWire", "COM7", false, WireMode::TwoWire, 3000},
                                           LineCase{"OneWireInverted", "COM8", true, WireMode::OneWire,
                                                    1500}),
                         [](const ::testing::TestParamInfo<LineCase>& info) { return info.param.name; });

TEST(Win32SessionFault, LineGoneMidTransferEndsTheProgramming)
{
    if (!std::getenv("QUARZEL_WIN_DEVSIM_DIR"))
        GTEST_SKIP() << "QUARZEL_WIN_DEVSIM_DIR not set (scripts/test-windows.sh starts the simulators)";
    auto image = MakeTestImage(4096);
    SessionOptions options;
    options.Tries = 5;

    const auto start = std::chrono::steady_clock::now();
    SessionReport report = SessionDriver::Run("COM9", *image, options);
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();

    EXPECT_EQ(report.FailedStep, "program");
    // Wine reports the vanished line either as the system's failure ("Not ready") or, when the read
    // finds the line merely silent, not at all; then the protocol's time-out ends the programming.
    if (report.PortError)
        EXPECT_EQ(report.PortError->category(), std::system_category()) << report.Message;
    else
        EXPECT_EQ(report.Message, i18n::Text(msg::rstimeout));
    // Never a hang: the session gives up within its own time limits.
    EXPECT_LT(elapsed, 10000);
}

} // namespace
} // namespace quarzel::test
