// The real serial layer and the real session against quarzel-devsim over a pseudo-terminal.
#include "i18n/catalogue.h"
#include "platform/posix_low_latency.h"
#include "platform/posix_serial_port.h"
#include "protocol/bootloader_session.h"
#include "tests/support/complete_session.h"
#include "tests/support/devsim_process.h"
#include "tests/support/read_file.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/session_driver.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_image.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace quarzel::test
{
namespace
{

std::int64_t MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

struct LineCase
{
    const char* name;
    std::vector<std::string> devsimArgs;
    // Has to agree with --invert in devsimArgs, or the two sides read the line with opposite
    // levels.
    bool invert;
    WireMode wireMode;
    int imageSize;
};

class WholeSession : public ::testing::TestWithParam<LineCase>
{
};

TEST_P(WholeSession, ProgramsTheImageTheDeviceThenHolds)
{
    const LineCase& line = GetParam();
    // Declared before the simulator, so that the simulator is stopped before the folder it writes
    // to goes away.
    TempDir folder;
    std::vector<std::string> args{"--once", "--flash-out", folder.File("flash.bin")};
    args.insert(args.end(), line.devsimArgs.begin(), line.devsimArgs.end());
    DevsimProcess devsim(args);
    auto image = MakeTestImage(line.imageSize);

    SessionOptions options;
    options.Invert = line.invert;
    SessionReport report = SessionDriver::Run(devsim.Port(), *image, options);

    ExpectCompleteSession(report, line.wireMode);
    // The simulator ends after the start once the host has let go of the line.
    EXPECT_EQ(devsim.Wait(10000), 0);
    EXPECT_EQ(ReadFile(folder.File("flash.bin")), ImageBytes(*image));
}

// 2560 is a multiple of 256 and the other sizes are not, 3001 being odd as well, so full and
// partly filled last blocks both occur. The names become part of the test names, where GoogleTest
// allows letters and digits but no blanks.
INSTANTIATE_TEST_SUITE_P(
    Lines, WholeSession,
    ::testing::Values(LineCase{"TwoWire", {}, false, WireMode::TwoWire, 3000},
                      LineCase{"OneWire", {"--one-wire"}, false, WireMode::OneWire, 2560},
                      LineCase{"Inverted", {"--invert"}, true, WireMode::TwoWire, 3001},
                      LineCase{"OneWireInverted", {"--one-wire", "--invert"}, true, WireMode::OneWire, 1500}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return info.param.name; });

struct FaultCase
{
    const char* name;
    std::vector<std::string> devsimArgs;
    const char* failedStep;
    std::string message;
    int limitMs; // the whole session, connection included
};

class FaultMatrix : public ::testing::TestWithParam<FaultCase>
{
};

TEST_P(FaultMatrix, EndsWithTheMessageOfItsFault)
{
    const FaultCase& fault = GetParam();
    DevsimProcess devsim(fault.devsimArgs);
    auto image = MakeTestImage(4096);
    SessionOptions options;
    // Bounds the connection attempts, so that the cases that fail in connect give up within their
    // limitMs.
    options.Tries = 5;

    // Taken after the simulator has named its port, so its start-up does not count against the
    // limit.
    auto start = std::chrono::steady_clock::now();
    SessionReport report = SessionDriver::Run(devsim.Port(), *image, options);
    std::int64_t elapsed = MsSince(start);

    EXPECT_EQ(report.FailedStep, fault.failedStep);
    EXPECT_EQ(report.Message, fault.message);
    EXPECT_LT(elapsed, fault.limitMs);
}

// Returns a std::string of its own, so the cases can join texts with + as BusyLine does and keep
// the result.
std::string Text(MessageId id)
{
    return i18n::Text(id);
}

// Garbage and a refusal end in the same message, since the host sees an invalid answer in both. A
// CRC mismatch shows only in the step after programming, hence crc-after with the answer "no" and
// a longer limit. In NoDevice the power comes after 600000 ms, ten minutes, so within 8000 ms the
// device stays silent.
INSTANTIATE_TEST_SUITE_P(
    Faults, FaultMatrix,
    ::testing::Values(
        FaultCase{"SilenceAtBlock2",
                  {"--fault", "silence", "--fault-block", "2"},
                  "program",
                  Text(msg::rstimeout),
                  8000},
        FaultCase{"GarbageAtBlock2",
                  {"--fault", "garbage", "--fault-block", "2"},
                  "program",
                  Text(msg::rserrrxinvalid),
                  8000},
        FaultCase{"RefusalAtBlock3",
                  {"--fault", "refuse", "--fault-block", "3"},
                  "program",
                  Text(msg::rserrrxinvalid),
                  8000},
        FaultCase{"WrongVerdict", {"--fault", "wrong-verdict"}, "program", Text(msg::rserrnoack), 8000},
        FaultCase{"CrcMismatch", {"--fault", "crc-mismatch"}, "crc-after", "no", 10000},
        FaultCase{"BusyLine",
                  {"--fault", "busy"},
                  "connect",
                  Text(msg::rstimeout) + "\r\n" + Text(msg::rserrbusy),
                  8000},
        FaultCase{"HangUpAtBlock2",
                  {"--fault", "hangup", "--fault-block", "2"},
                  "program",
                  "Verbindung zum Gerät unterbrochen",
                  8000},
        FaultCase{"NoDevice", {"--power-on-after", "600000"}, "connect", Text(msg::rstimeout), 8000}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

TEST(SessionAgainstDevsim, HangUpLeavesThePortClosedAndReopenable)
{
    auto image = MakeTestImage(1024);
    {
        DevsimProcess devsim({"--fault", "hangup", "--fault-block", "1"});
        SessionReport report = SessionDriver::Run(devsim.Port(), *image, {});
        EXPECT_EQ(report.FailedStep, "program");
        EXPECT_EQ(report.PortError, make_error_code(SerialErrc::HangUp));
        EXPECT_FALSE(report.PortOpenAtEnd);
        // Zero shows that the simulator ended by itself after the hang-up; a signal would give 128
        // or more.
        EXPECT_EQ(devsim.Wait(5000), 0);
    }
    DevsimProcess devsim({});
    EXPECT_EQ(SessionDriver::Run(devsim.Port(), *image, {}).FailedStep, "");
}

// The simulated adapter's timer stands in a file that a fake sysfs tree offers as the port's
// latency_timer: opening the port lowers it, the session runs through the adapter, closing restores it.
TEST(SessionAgainstDevsim, TheHostsLowLatencySettingReachesTheAdapter)
{
    TempDir folder;
    const std::string timer = folder.File("latency_timer");
    // Opens the file anew on each call, so it sees what was written last.
    auto timerText = [&]
    {
        std::string text;
        std::ifstream(timer) >> text;
        return text;
    };
    DevsimProcess devsim({"--latency-timer", "16", "--latency-timer-file", timer, "--flash-size", "32768"});
    EXPECT_EQ(timerText(), "16");
    const std::string sysfs = folder.File("sys");
    const std::filesystem::path attribute = PosixLowLatency::LatencyTimerPath(devsim.Port(), sysfs);
    // Only the directories above the last one are made, because the link created next takes the
    // place of that last directory. Through it, latency_timer below the fake tree is the very file
    // the simulator uses.
    std::filesystem::create_directories(attribute.parent_path().parent_path());
    std::filesystem::create_directory_symlink(folder.Path(), attribute.parent_path());

    auto image = MakeTestImage(1024);
    PosixSerialPort port;
    // Has to come before the port is opened, because the timer is looked up below this root.
    port.SetSysfsRoot(sysfs);
    port.OpenPort(devsim.Port());
    port.ConfigurePort(115200, 8, 'N', 1, false, false);
    EXPECT_EQ(timerText(), "1");
    EXPECT_EQ(port.LowLatency().TimerFoundMs(), 16);

    SessionSettings settings;
    settings.Port = &port;
    BootloaderSession session(*image, settings);
    int tries = 20;
    EXPECT_EQ(session.Connect(tries, nullptr), WireMode::TwoWire);
    EXPECT_TRUE(session.ProgramFlash(128, nullptr));
    EXPECT_TRUE(session.VerifyFlash(nullptr));
    // Closed by hand while the simulator still runs, so that the restored value can be read from
    // its file.
    port.ClosePort();
    EXPECT_EQ(timerText(), "16");
}

TEST(SessionAgainstDevsim, MissingCommandsAndRefusedStart)
{
    DevsimProcess devsim({"--no-crc", "--no-verify", "--refuse-start", "--revision", "2.0", "--signature",
                          "1E9802", "--flash-size", "253952", "--buffer-size", "256"});
    auto image = MakeTestImage(700);
    SessionReport report = SessionDriver::Run(devsim.Port(), *image, {});
    // The start is the last step, so failing there shows that a device without CRC and verify
    // commands still gets through programming. The report keeps what was learned on the way, such
    // as the signature 1E9802 written as separate bytes.
    EXPECT_EQ(report.FailedStep, "start");
    EXPECT_FALSE(report.CrcSupported);
    EXPECT_FALSE(report.VerifySupported);
    EXPECT_EQ(report.Revision, "2.0");
    EXPECT_EQ(report.Signature, "1E 98 02");
    EXPECT_EQ(report.FlashSize, 253952);
    EXPECT_EQ(report.BufferSize, 256);
}

TEST(SessionAgainstDevsim, ApplicationEntersTheBootloaderOnTheKeyAfterPowerOn)
{
    // The hex escape in the password ends at t, which is no hex digit. Both sides must hold the
    // same raw byte 0xA5, which is no valid UTF-8 by itself.
    DevsimProcess devsim({"--app-key", "BOOT!", "--power-on-after", "300", "--password", "S3cr\xa5t"});
    auto image = MakeTestImage(512);
    SessionOptions options;
    options.Password = "S3cr\xa5t";
    options.FirmwareKey = "BOOT!";
    options.KeyMode = FirmwareKeyMode::EveryTenth;
    options.Tries = 100;
    SessionReport report = SessionDriver::Run(devsim.Port(), *image, options);
    EXPECT_EQ(report.FailedStep, "") << report.Message;
    EXPECT_GT(report.TriesMade, 10); // the key before attempt 0 went to a device still switched off
}

TEST(SessionAgainstDevsim, WrongPasswordIsNeverAcknowledged)
{
    DevsimProcess devsim({"--password", "Other"});
    auto image = MakeTestImage(64);
    SessionOptions options;
    options.Tries = 3;
    SessionReport report = SessionDriver::Run(devsim.Port(), *image, options);
    EXPECT_EQ(report.FailedStep, "connect");
    EXPECT_EQ(report.Message, Text(msg::rstimeout));
    // Tries is not the number of attempts made: a limit of 3 ends with 4 here. A wrong password
    // gives the same timeout as a device that is not there.
    EXPECT_EQ(report.TriesMade, 4);
}

TEST(SessionAgainstDevsim, OpensTheSimulatorByItsComName)
{
    TempDir folder;
    // Set before the simulator starts, because the child takes over the environment at that
    // moment, and kept while the host turns COM200 into a path in the same folder.
    const test::ScopedEnvironment ports("QUARZEL_PORTS_DIR", folder.Path().string());
    {
        DevsimProcess devsim({"--com", "200"});
        auto image = MakeTestImage(300);
        SessionReport report = SessionDriver::Run("COM200", *image, {});
        EXPECT_EQ(report.FailedStep, "") << report.Message;
        // Stop sends SIGTERM; 0 instead of 143 shows that the simulator caught it and ended in
        // order, which gives it the chance to remove its link.
        EXPECT_EQ(devsim.Stop(), 0);
    }
    // The simulator takes its link away when it ends.
    std::error_code ignored;
    // symlink_status looks at the link itself, so a link left behind that leads nowhere is still
    // found. With the error code argument an absent file does not throw.
    EXPECT_FALSE(
        std::filesystem::is_symlink(std::filesystem::symlink_status(folder.File("COM200"), ignored)));
}

} // namespace
} // namespace quarzel::test
