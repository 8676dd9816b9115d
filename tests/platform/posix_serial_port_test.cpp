#include "platform/posix_serial_port.h"

#include "platform/com_port_names.h"
#include "platform/create_serial_port.h"
#include "platform/posix_line_speed.h"
#include "platform/run_interruption.h"
#include "platform/serial_error.h"
#include "platform/stop_token.h"
#include "pty_pair.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/serial_port_contract.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace quarzel
{
namespace
{

using test::PtyPair;
using test::SerialPortContract;
using Ms = std::chrono::milliseconds;

std::int64_t ElapsedMs(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - since).count();
}

// The POSIX port on a pseudo-terminal, whose master side is the other end of the line.
class PtyPortPair : public test::PortPair
{
  public:
    PtyPortPair()
    {
        m_port.OpenPort(m_pty.SlavePath());
        m_port.ConfigurePort(115200, 8, 'N', 1, false, false);
    }
    SerialPort& Port() override { return m_port; }
    std::string Name() override { return m_pty.SlavePath(); }
    void PeerWrite(const std::string& bytes) override { m_pty.Write(bytes); }
    std::string PeerRead(std::size_t count, int timeoutMs) override { return m_pty.Read(count, timeoutMs); }

  private:
    PtyPair m_pty;
    PosixSerialPort m_port;
};

INSTANTIATE_TEST_SUITE_P(Posix, SerialPortContract,
                         ::testing::Values(test::PortPairFactory{
                             "PseudoTerminal", [] { return std::make_unique<PtyPortPair>(); }}),
                         test::PortPairName);

class PosixPort : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        port.OpenPort(pty.SlavePath());
        ASSERT_TRUE(port.IsOpen());
        port.ConfigurePort(115200, 8, 'N', 1, false, false);
    }

    PtyPair pty;
    PosixSerialPort port;
};

TEST_F(PosixPort, TimeoutsGiveNothingAndWaitTheirLimit)
{
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.ReadByte(60), std::nullopt);
    EXPECT_GE(ElapsedMs(start), 60);
    EXPECT_TRUE(port.IsOpen()); // a time-out is no failure of the device

    pty.Write("ab");
    EXPECT_EQ(port.ReadBytes(4, 60), "ab"); // shortfall: what came
    EXPECT_EQ(port.ReadBytes(1, 10), "");
    pty.Write("z");
    EXPECT_EQ(port.ReadByte(1000), 'z');
}

TEST_F(PosixPort, WaitReadableSeesDriverAndReadAhead)
{
    EXPECT_FALSE(port.WaitReadable(20));
    pty.Write("xy");
    EXPECT_TRUE(port.WaitReadable(1000));
    EXPECT_EQ(port.ReadByte(100), 'x');
    // 'y' now sits in our own read-ahead, not in the driver.
    EXPECT_TRUE(port.WaitReadable(0));
    EXPECT_EQ(port.ReadByte(0), 'y');
    EXPECT_FALSE(port.WaitReadable(0));
}

TEST_F(PosixPort, PurgeDropsReadAheadAndDriverInput)
{
    pty.Write("abc");
    EXPECT_EQ(port.ReadByte(1000), 'a'); // "bc" read ahead
    std::this_thread::sleep_for(Ms(20));
    pty.Write("def");
    std::this_thread::sleep_for(Ms(20));
    port.PurgeBuffers();
    EXPECT_FALSE(port.WaitReadable(30));
    pty.Write("g");
    EXPECT_EQ(port.ReadByte(1000), 'g');
}

TEST_F(PosixPort, SecondOpenIsRefusedWhileHeld)
{
    PosixSerialPort other;
    try
    {
        other.OpenPort(pty.SlavePath());
        FAIL() << "no exception";
    }
    catch (const SerialError& e)
    {
        EXPECT_EQ(e.code(), SerialErrc::Busy);
        EXPECT_EQ(e.text(), "Port wird bereits von einem anderen Programm benutzt");
        EXPECT_NE(std::string(e.what()).find(pty.SlavePath()), std::string::npos) << e.what();
    }
    EXPECT_FALSE(other.IsOpen());
    // The holder is unharmed: its exclusive mark stays (root may open past it, others get EBUSY) ...
    int probe = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (probe >= 0)
    {
        int exclusive = 0;
        EXPECT_EQ(ioctl(probe, TIOCGEXCL, &exclusive), 0);
        EXPECT_EQ(exclusive, 1);
        ::close(probe);
    }
    else
    {
        EXPECT_EQ(errno, EBUSY);
    }
    // ... it still works, and once it lets go the port is free at once.
    port.WriteByte('q');
    EXPECT_EQ(pty.Read(1, 1000), "q");
    port.ClosePort();
    other.OpenPort(pty.SlavePath());
    EXPECT_TRUE(other.IsOpen());
}

TEST_F(PosixPort, HangUpIsAnErrorAndTheObjectOpensAgain)
{
    pty.CloseMaster();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(test::SerialErrorOf([&] { port.ReadByte(5000); }), make_error_code(SerialErrc::HangUp));
    EXPECT_LT(ElapsedMs(start), 5000); // reported, not waited out
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(test::SerialErrorOf([&] { port.WriteByte(1); }), make_error_code(SerialErrc::NotOpen));

    PtyPair next;
    port.OpenPort(next.SlavePath());
    ASSERT_TRUE(port.IsOpen());
    port.WriteByte('k');
    EXPECT_EQ(next.Read(1, 1000), "k");
}

TEST(PosixPortHangUp, EveryOperationReportsIt)
{
    // Whichever operation meets the vanished device first reports the hang-up and closes the port.
    using Op = void (*)(PosixSerialPort&);
    const Op ops[] = {
        [](PosixSerialPort& p) { p.WriteBytes("abc"); },
        [](PosixSerialPort& p) { p.ReadBytes(2, 5000); },
        [](PosixSerialPort& p) { p.WaitReadable(5000); },
    };
    for (Op op : ops)
    {
        PtyPair pty;
        PosixSerialPort port;
        port.OpenPort(pty.SlavePath());
        ASSERT_TRUE(port.IsOpen());
        pty.CloseMaster();
        EXPECT_EQ(test::SerialErrorOf([&] { op(port); }), make_error_code(SerialErrc::HangUp));
        EXPECT_FALSE(port.IsOpen());
    }
}

// A stop cuts every long wait short: the operation leaves as RunInterrupted instead of waiting out
// its limit (a minute here), whether it waits for input, for room to write or for the line to drain.
TEST(PosixPortStop, CutsLongWaitsShort)
{
    using Op = void (*)(PosixSerialPort&);
    const std::pair<const char*, Op> ops[] = {
        {"ReadByte", [](PosixSerialPort& p) { p.ReadByte(60000); }},
        {"ReadBytes", [](PosixSerialPort& p) { p.ReadBytes(10, 60000); }},
        {"WaitReadable", [](PosixSerialPort& p) { p.WaitReadable(60000); }},
        // Nobody reads: the driver's buffer fills and the write waits for room.
        {"WriteBytes", [](PosixSerialPort& p) { p.WriteBytes(std::string(200000, 'x')); }},
        // 2000 characters at 9600 baud: about two seconds of line time to wait for.
        {"DrainOutput", [](PosixSerialPort& p) { p.DrainOutput(); }},
    };
    for (const auto& [name, op] : ops)
    {
        SCOPED_TRACE(name);
        PtyPair pty;
        PosixSerialPort port;
        port.OpenPort(pty.SlavePath());
        port.ConfigurePort(9600, 8, 'N', 1, false, false);
        port.WriteBytes(std::string(2000, 'x'));
        StopToken stop;
        port.SetStopToken(&stop);
        std::thread cancel(
            [&stop]
            {
                std::this_thread::sleep_for(Ms(200));
                stop.RequestStop();
            });
        int reason = 0;
        try
        {
            op(port);
        }
        catch (const RunInterrupted& interrupted)
        {
            reason = interrupted.Signal;
        }
        cancel.join();
        EXPECT_EQ(reason, StopToken::UserRequest);
        EXPECT_TRUE(port.IsOpen());
    }
}

// Slices change nothing on the wire: a long block at a slow rate arrives whole and in order.
TEST(PosixPortStop, SlicedWriteKeepsEveryByte)
{
    PtyPair pty;
    PosixSerialPort port;
    port.OpenPort(pty.SlavePath());
    port.ConfigurePort(9600, 8, 'N', 1, false, false);
    StopToken stop;
    port.SetStopToken(&stop);
    std::string block;
    for (int i = 0; i < 3000; ++i)
        block += static_cast<char>(i * 7 + i / 256);
    std::string received;
    std::thread reader([&] { received = pty.Read(block.size(), 10000); });
    port.WriteBytes(block);
    reader.join();
    EXPECT_EQ(received, block);
}

TEST_F(PosixPort, BadSettingsAreReported)
{
    EXPECT_EQ(test::SerialErrorOf([&] { port.ConfigurePort(0, 8, 'N', 1, false, false); }),
              make_error_code(SerialErrc::BadBaudRate));
    EXPECT_TRUE(port.IsOpen());
    const auto error = test::SerialErrorOf([&] { port.ConfigurePort(9600, 9, 'N', 1, false, false); });
    EXPECT_TRUE(error && *error == std::errc::invalid_argument);
    EXPECT_TRUE(port.IsOpen());
    EXPECT_NO_THROW(port.ConfigurePort(9600, 8, 'N', 1, false, false));
}

TEST_F(PosixPort, DrainWaitsTheLineTimeOnAPseudoTerminal)
{
    EXPECT_TRUE(port.IsPseudoTerminal());
    port.ConfigurePort(4800, 8, 'N', 1, false, false);
    port.WriteBytes(std::string(48, 'x')); // 48 characters of 10 bits: 100 ms at 4800 baud
    auto start = std::chrono::steady_clock::now();
    EXPECT_NO_THROW(port.DrainOutput());
    EXPECT_GE(ElapsedMs(start), 90);
}

TEST_F(PosixPort, DrainReturnsWhenNobodyReads)
{
    port.SetPtyLineTiming(false);
    port.WriteBytes(std::string(3000, 'x')); // the master never reads these
    EXPECT_NO_THROW(port.DrainOutput());
}

// A terminal used as a port is given back as it was found: its settings, no exclusive mark.
TEST(PosixPortClose, RestoresTheTerminalAsFound)
{
    PtyPair pty;
    const int fd = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    // A terminal as a shell leaves it: lines, echo, CR LF output, 38400 baud.
    termios cooked{};
    ASSERT_EQ(tcgetattr(fd, &cooked), 0);
    cooked.c_lflag |= ICANON | ECHO | ISIG;
    cooked.c_oflag |= OPOST | ONLCR;
    cooked.c_iflag |= ICRNL;
    cfsetispeed(&cooked, B38400);
    cfsetospeed(&cooked, B38400);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &cooked), 0);
    termios found{};
    ASSERT_EQ(tcgetattr(fd, &found), 0);

    PosixSerialPort port;
    port.OpenPort(pty.SlavePath());
    ASSERT_TRUE(port.IsOpen());
    port.ConfigurePort(9600, 8, 'E', 2, false, false);
    termios raw{};
    tcgetattr(fd, &raw);
    EXPECT_FALSE(raw.c_lflag & ICANON);
    int exclusive = 0;
    ioctl(fd, TIOCGEXCL, &exclusive);
    EXPECT_EQ(exclusive, 1);

    port.ClosePort();
    termios after{};
    ASSERT_EQ(tcgetattr(fd, &after), 0);
    EXPECT_EQ(after.c_iflag, found.c_iflag);
    EXPECT_EQ(after.c_oflag, found.c_oflag);
    EXPECT_EQ(after.c_lflag, found.c_lflag);
    EXPECT_EQ(after.c_cflag, found.c_cflag);
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&found));
    ioctl(fd, TIOCGEXCL, &exclusive);
    EXPECT_EQ(exclusive, 0);
    ::close(fd);
}

TEST(PosixPortOpen, ByComLinkAndFailures)
{
    test::TempDir folder;
    const std::string dir = folder.Path().string();
    const test::ScopedEnvironment portFolder("QUARZEL_PORTS_DIR", dir);
    PtyPair pty;
    RegisterComPortLink(77, pty.SlavePath());

    PosixSerialPort port;
    port.OpenPort(PortName(77).DevicePath());
    ASSERT_TRUE(port.IsOpen());
    EXPECT_EQ(port.DevicePath(), dir + "/COM77");
    port.WriteByte('c');
    EXPECT_EQ(pty.Read(1, 1000), "c");

    UnregisterComPortLink(77);
    EXPECT_EQ(PortName(77).DevicePath(), "/dev/ttyACM12");
    // COM77 by the rule now, which this machine does not have
    EXPECT_EQ(test::SerialErrorOf([&] { port.OpenPort("/dev/ttyACM12"); }),
              make_error_code(SerialErrc::NoSuchPort));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(test::SerialErrorOf([&] { port.OpenPort("nonsense"); }),
              make_error_code(SerialErrc::NoSuchPort));
    // not a tty
    EXPECT_EQ(test::SerialErrorOf([&] { port.OpenPort("/dev/null"); }),
              std::error_code(ENOTTY, std::system_category()));
    EXPECT_FALSE(port.IsOpen());
}

TEST(PosixPortTexts, ErrorsAndVersion)
{
    auto port = CreateSerialPort();
    try
    {
        port->OpenPort("/dev/null");
        ADD_FAILURE() << "no exception";
    }
    catch (const SerialError& e)
    {
        // The system's failure keeps its code and the system's text.
        EXPECT_EQ(e.code().category(), std::system_category());
        EXPECT_EQ(e.text(), std::generic_category().message(ENOTTY));
        EXPECT_EQ(e.systemText(), e.text());
    }
    EXPECT_EQ(port->LibraryVersion().rfind("Quarzel serial ", 0), 0u);
    EXPECT_FALSE(port->IsOpen());
    EXPECT_EQ(test::SerialErrorOf([&] { port->ReadByte(0); }), make_error_code(SerialErrc::NotOpen));
}

TEST(PosixPortHangUp, CarriesTheSystemsText)
{
    test::PtyPair pty;
    PosixSerialPort port;
    port.OpenPort(pty.SlavePath());
    pty.CloseMaster();
    try
    {
        port.ReadByte(200);
        ADD_FAILURE() << "no hang-up";
    }
    catch (const SerialError& e)
    {
        EXPECT_EQ(e.code(), SerialErrc::HangUp);
        EXPECT_TRUE(IsConnectionLoss(e.code()));
        EXPECT_EQ(std::string(e.what()), "Verbindung zum Gerät unterbrochen");
        EXPECT_EQ(e.systemText().rfind("read: ", 0), 0u) << e.systemText();
    }
}

} // namespace
} // namespace quarzel
