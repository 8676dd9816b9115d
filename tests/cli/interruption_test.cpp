// quarzel-cli update ended by a signal or by a reader that went away, against quarzel-devsim.
#include "tests/support/child_process.h"
#include "tests/support/devsim_process.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_image.h"
#include "tests/tools/hex_records.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <iostream>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace quarzel
{
namespace
{

constexpr int ImageSize = 8192;
const std::string Interrupted =
    " unterbrochen: Das Gerät enthält möglicherweise eine unvollständige Firmware!";
const std::string Complete = " unterbrochen: Die Firmware wurde vollständig übertragen.";
const std::string Unchanged = " unterbrochen: Die Firmware des Geräts ist unverändert.";

std::string WriteImageHex(const test::TempDir& folder, int size = ImageSize)
{
    const auto image = test::MakeTestImage(size);
    const std::string text = test::HexFileText(image->Bytes(), size);
    return folder.Write("fw.hex", text).string();
}

std::string LastLine(const std::string& log)
{
    const auto at = log.rfind("\r\n");
    return at == std::string::npos ? log : log.substr(at + 2);
}

termios SettingsOf(const std::string& port)
{
    termios tio{};
    const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    EXPECT_GE(fd, 0) << port;
    tcgetattr(fd, &tio);
    ::close(fd);
    return tio;
}

// What another program finds on the port afterwards: no exclusive mark, no lock, and (when the
// test runs as root) that an ordinary user opens it at once. Empty when all is well.
std::string PortLeftFree(const std::string& port)
{
    std::string trouble;
    const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return "cannot open " + port;
    int exclusive = -1;
    if (ioctl(fd, TIOCGEXCL, &exclusive) != 0 || exclusive != 0)
        trouble += "exclusive mark still set; ";
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        trouble += "still locked; ";
    ::close(fd);
    if (geteuid() == 0)
    {
        // As user "nobody": the exclusive mark refuses everyone but root.
        struct stat info
        {
        };
        ::stat(port.c_str(), &info);
        ::chmod(port.c_str(), 0666);
        test::ChildProcess user(
            [&port]
            {
                if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
                    return 2;
                const int userFd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
                return userFd >= 0 ? 0 : 1;
            });
        const int code = user.WaitForExit();
        ::chmod(port.c_str(), info.st_mode & 07777);
        if (code != 0)
            trouble += "user nobody cannot open it; ";
    }
    return trouble;
}

// The port is free again and has the terminal settings it had before the run.
void ExpectPortAsBefore(const std::string& port, const termios& before)
{
    EXPECT_EQ(PortLeftFree(port), "");
    const termios after = SettingsOf(port);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
}

struct InterruptionCase
{
    const char* Name;
    std::vector<std::string> Device; // quarzel-devsim options
    const char* When;                // output that marks the moment
    int AfterMs;
    int Signal;       // 0: the reader of the output goes away instead
    int Exit;         // expected exit code
    std::string Last; // expected start of the log's last line
};

void PrintTo(const InterruptionCase& c, std::ostream* out)
{
    *out << c.Name;
}

class CliInterruption : public ::testing::TestWithParam<InterruptionCase>
{
};

TEST_P(CliInterruption, EndsInOrder)
{
    const InterruptionCase& c = GetParam();
    test::TempDir folder;
    const std::string hex = WriteImageHex(folder);
    test::DevsimProcess devsim(c.Device);
    const termios before = SettingsOf(devsim.Port());

    const bool terminal = c.Signal != 0;
    test::ChildProcess cli({QUARZEL_CLI_EXE, "update", "--port", devsim.Port(), "--baud", "38400", hex},
                           terminal ? test::ChildProcess::Output::Terminal
                                    : test::ChildProcess::Output::Pipe);
    ASSERT_TRUE(cli.WaitFor(c.When, 30000)) << cli.Text();
    std::this_thread::sleep_for(std::chrono::milliseconds(c.AfterMs));
    if (c.Signal != 0)
        cli.Signal(c.Signal);
    else
        cli.CloseOutput();
    const int code = cli.Wait(60000);

    EXPECT_EQ(code, c.Exit) << cli.Text();
    const std::string log = test::ReadFile(hex + "_UpdateLog.txt");
    EXPECT_EQ(LastLine(log).rfind(c.Last, 0), 0u) << log;
    if (terminal)
    {
        // The progress line that was being drawn is ended, and the report stands on lines of its own.
        const std::string& out = cli.Text();
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.back(), '\n') << out;
        EXPECT_NE(out.find("\n" + c.Last), std::string::npos) << out;
        const auto bar = out.rfind("\r\033[K");
        ASSERT_NE(bar, std::string::npos) << "a bar was drawn: " << out;
        EXPECT_LT(out.find('\n', bar), out.find(c.Last, bar)) << "the bar keeps its line: " << out;
    }
    ExpectPortAsBefore(devsim.Port(), before);
}

const std::vector<std::string> SilentDevice = {"--power-on-after", "600000"};
const std::vector<std::string> PacedDevice = {"--baud", "38400", "--flash-size", "32768"};

INSTANTIATE_TEST_SUITE_P(
    Cases, CliInterruption,
    ::testing::Values(// Connecting, nothing written yet: the device keeps its firmware.
                      InterruptionCase{"SigintWhileConnecting", SilentDevice, "Verbindungsaufbau...", 800,
                                       SIGINT, 130, "Update durch SIGINT" + Unchanged},
                      InterruptionCase{"SigtermWhileProgramming", PacedDevice, "Programmiere", 700, SIGTERM,
                                       143, "Update durch SIGTERM" + Interrupted},
                      // Verifying, the whole image is on the device: nothing incomplete to warn about.
                      InterruptionCase{"SighupWhileVerifying", PacedDevice, "Firmware überprüfen...", 700,
                                       SIGHUP, 129, "Update durch SIGHUP" + Complete},
                      InterruptionCase{"SigintWhileVerifying", PacedDevice, "Firmware überprüfen...", 300,
                                       SIGINT, 130, "Update durch SIGINT" + Complete},
                      InterruptionCase{"ReaderGoneWhileProgramming", PacedDevice, "Verbunden", 0, 0, 0,
                                       "Gesamtdauer: "}),
    [](const ::testing::TestParamInfo<InterruptionCase>& info) { return std::string(info.param.Name); });

// A signal must end a long exchange promptly: a long write (a 60 000-character password, an 8 KiB
// block) or a long wait for the line to drain, at a slow and a fast rate.
struct PromptPhase
{
    const char* Name;
    std::vector<std::string> Device;  // quarzel-devsim options besides the rate
    std::vector<std::string> Options; // quarzel-cli options besides the rate
    const char* When;
    std::string Last; // the log's last line after "Update durch SIGINT"
};

const std::vector<PromptPhase> PromptPhases = {
    {"Connecting",
     {"--power-on-after", "600000"},
     {"--password", std::string(60000, 'x')},
     "Verbindungsaufbau...",
     Unchanged},
    {"Programming", {"--flash-size", "262144", "--buffer-size", "8192"}, {}, "Programmiere", Interrupted},
    // Verifying only: nothing was written.
    {"Verifying", {"--flash-size", "262144"}, {"--no-program"}, "Firmware überprüfen...", Unchanged},
};

void PrintTo(const PromptPhase& p, std::ostream* out)
{
    *out << p.Name;
}

class CliPromptInterruption : public ::testing::TestWithParam<std::tuple<PromptPhase, int>>
{
};

TEST_P(CliPromptInterruption, EndsSoonAfterTheSignal)
{
    const auto& [phase, baud] = GetParam();
    test::TempDir folder;
    const std::string hex = WriteImageHex(folder, 200 * 1024);
    std::vector<std::string> device = phase.Device;
    device.insert(device.end(), {"--baud", std::to_string(baud)});
    test::DevsimProcess devsim(device);
    std::vector<std::string> args = {QUARZEL_CLI_EXE, "update", "--port",
                                     devsim.Port(),   "--baud", std::to_string(baud)};
    args.insert(args.end(), phase.Options.begin(), phase.Options.end());
    args.push_back(hex);
    test::ChildProcess cli(args, test::ChildProcess::Output::Pipe);
    ASSERT_TRUE(cli.WaitFor(phase.When, 30000)) << cli.Text();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));

    const auto signalled = std::chrono::steady_clock::now();
    cli.Signal(SIGINT);
    // A generous bound: the run looks at a stop at least every 100 ms.
    const int code = cli.Wait(3000);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - signalled);
    std::cout << "[ measured ] " << phase.Name << " at " << baud << " baud: signal to exit " << took.count()
              << " ms\n";

    EXPECT_EQ(code, 130) << cli.Text();
    const std::string log = test::ReadFile(hex + "_UpdateLog.txt");
    EXPECT_EQ(LastLine(log), "Update durch SIGINT" + phase.Last) << log;
    EXPECT_EQ(PortLeftFree(devsim.Port()), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliPromptInterruption,
    ::testing::Combine(::testing::ValuesIn(PromptPhases), ::testing::Values(9600, 115200)),
    [](const ::testing::TestParamInfo<std::tuple<PromptPhase, int>>& info)
    { return std::string(std::get<0>(info.param).Name) + "At" + std::to_string(std::get<1>(info.param)); });

// A signal ignored at start (nohup; SIGINT for a job started with & by a script) stays ignored:
// the update goes on to its end.
class CliIgnoredSignal : public ::testing::TestWithParam<int>
{
};

TEST_P(CliIgnoredSignal, UpdateCompletes)
{
    const int signal = GetParam();
    test::TempDir folder;
    const std::string hex = WriteImageHex(folder);
    test::DevsimProcess devsim(PacedDevice);
    const std::string command = "trap '' " + std::to_string(signal) + "; exec '" + QUARZEL_CLI_EXE +
                                "' update --port '" + devsim.Port() + "' --baud 38400 '" + hex + "'";
    test::ChildProcess cli({"/bin/sh", "-c", command}, test::ChildProcess::Output::Pipe);
    ASSERT_TRUE(cli.WaitFor("Programmiere", 30000)) << cli.Text();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cli.Signal(signal);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    cli.Signal(signal);

    EXPECT_EQ(cli.Wait(60000), 0) << cli.Text();
    const std::string log = test::ReadFile(hex + "_UpdateLog.txt");
    EXPECT_EQ(LastLine(log).rfind("Gesamtdauer: ", 0), 0u) << log;
}

INSTANTIATE_TEST_SUITE_P(Signals, CliIgnoredSignal, ::testing::Values(SIGHUP, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info)
                         { return info.param == SIGHUP ? std::string("Sighup") : std::string("Sigint"); });

// The second signal ends the program at once, yet what the run changed is undone on the way out:
// the port is neither exclusive nor raw, the adapter's timer is back, no lock file stays.
TEST(CliInterruption, SecondSignalEndsAtOnceAndUndoesThePortsChanges)
{
    test::TempDir folder;
    const std::string hex = WriteImageHex(folder);
    test::DevsimProcess devsim(SilentDevice);
    const termios before = SettingsOf(devsim.Port());
    // A fake sysfs with the adapter's latency timer for the pseudo-terminal.
    const std::string timerFolder =
        folder.File("sys/class/tty/pts!" + devsim.Port().substr(std::string("/dev/pts/").size()) + "/device");
    std::filesystem::create_directories(timerFolder);
    const std::string timer = timerFolder + "/latency_timer";
    std::ofstream(timer) << "16\n";

    test::ChildProcess cli({"/usr/bin/env", "QUARZEL_SYSFS_ROOT=" + folder.File("sys"), QUARZEL_CLI_EXE,
                            "update", "--port", devsim.Port(), hex},
                           test::ChildProcess::Output::Pipe);
    ASSERT_TRUE(cli.WaitFor("Verbindungsaufbau...", 30000)) << cli.Text();
    ASSERT_EQ(test::ReadFile(timer), "1\n") << "the run lowered the timer";
    // Both arrive before the run can react to the first.
    cli.Signal(SIGINT);
    cli.Signal(SIGTERM);
    const int code = cli.Wait(10000);
    EXPECT_TRUE(code == -SIGINT || code == -SIGTERM) << code << "\n" << cli.Text();

    ExpectPortAsBefore(devsim.Port(), before);
    EXPECT_EQ(test::ReadFile(timer), "16\n");
    EXPECT_FALSE(std::filesystem::exists(hex + "_UpdateLog.txt.lock"));
}

// Several ports at once: one signal ends every session in order, each where it was.
TEST(CliInterruption, MultiPortRunEndsEverySession)
{
    test::TempDir folder;
    const std::string hex = WriteImageHex(folder);
    // One programming, one verifying, one still waiting for its device when the signal comes. All
    // at the run's rate; the first is kept programming by a slow flash (60 ms per block).
    test::DevsimProcess programming({"--baud", "115200", "--flash-size", "32768", "--page-write-ms", "60"});
    test::DevsimProcess verifying({"--baud", "115200", "--flash-size", "32768"});
    test::DevsimProcess silent(SilentDevice);
    const std::vector<const test::DevsimProcess*> devices = {&programming, &verifying, &silent};
    test::ChildProcess cli({QUARZEL_CLI_EXE, "update", "--json", "--port",
                            programming.Port() + "," + verifying.Port() + "," + silent.Port(), hex},
                           test::ChildProcess::Output::Pipe);
    ASSERT_TRUE(cli.WaitFor("[" + verifying.Port() + "] Firmware überprüfen...", 30000)) << cli.Text();
    cli.Signal(SIGTERM);
    EXPECT_EQ(cli.Wait(60000), 143) << cli.Text();

    const std::vector<std::string> before = {"Programmiere 8kiB von 32kiB Flash (25%)...",
                                             "Firmware überprüfen...", "Verbindungsaufbau..."};
    // Verifying, the whole image is on the device already: nothing incomplete to warn about; still
    // waiting for the device: nothing written.
    const std::vector<std::string> last = {Interrupted, Complete, Unchanged};
    for (std::size_t i = 0; i < devices.size(); ++i)
    {
        const std::string& port = devices[i]->Port();
        SCOPED_TRACE(port);
        const std::string log =
            test::ReadFile(hex + "_pts_" + port.substr(std::string("/dev/pts/").size()) + "_UpdateLog.txt");
        EXPECT_EQ(LastLine(log), "Update durch SIGTERM" + last[i]) << log;
        // The line before says where the run was.
        const std::string rest = log.substr(0, log.rfind("\r\n"));
        EXPECT_EQ(LastLine(rest), before[i]) << log;
        EXPECT_EQ(PortLeftFree(port), "");
        const auto json =
            cli.Text().find("{\"port\":\"" + port + "\",\"ok\":false,\"message\":\"Update durch SIGTERM");
        ASSERT_NE(json, std::string::npos) << cli.Text();
        // What the device acknowledged before the signal: part of the image while programming, all
        // of it once verifying, nothing before the connection.
        const std::string line = cli.Text().substr(json, cli.Text().find('\n', json) - json);
        const auto at = line.find("\"bytes\":");
        ASSERT_NE(at, std::string::npos) << line;
        const long bytes = std::stol(line.substr(at + 8));
        if (i == 0)
        {
            EXPECT_GT(bytes, 0) << line;
            EXPECT_LT(bytes, 8192) << line;
        }
        else
        {
            EXPECT_EQ(bytes, i == 1 ? 8192 : 0) << line;
        }
    }
}

// A signal while a huge firmware file is still loading: the command still ends with its JSON
// object, marked interrupted, and the signal's exit code.
TEST(CliInterruption, SignalWhileLoadingStillGivesTheJsonObject)
{
    test::TempDir folder;
    const std::string hex = folder.File("huge.hex");
    {
        std::ofstream out(hex, std::ios::binary);
        out << ':';
        const std::string chunk(1 << 20, '0');
        for (int i = 0; i < 600; ++i)
            out << chunk;
        out << '\n';
    }
    test::ChildProcess cli({QUARZEL_CLI_EXE, "update", "--port", "/dev/null", "--json", hex},
                           test::ChildProcess::Output::Pipe);
    // The signal must find the program's handler (not the default action of a program still
    // starting) and the file still being read.
    ASSERT_TRUE(cli.WaitUntilCaught(SIGTERM, 10000)) << cli.Text();
    ASSERT_TRUE(cli.StopWhileOpen(hex, 10000)) << cli.Text();
    cli.Signal(SIGTERM);
    cli.Signal(SIGCONT);
    const int code = cli.Wait(120000);
    EXPECT_EQ(code, 128 + SIGTERM) << cli.Text();
    const auto json = cli.Text().find("{\"port\":\"/dev/null\"");
    ASSERT_NE(json, std::string::npos) << cli.Text();
    const std::string line = cli.Text().substr(json, cli.Text().find('\n', json) - json);
    EXPECT_NE(line.find("\"ok\":false"), std::string::npos) << line;
    EXPECT_NE(line.find("\"interrupted\":true"), std::string::npos) << line;
    EXPECT_NE(line.find("SIGTERM"), std::string::npos) << line;
}

} // namespace
} // namespace quarzel
