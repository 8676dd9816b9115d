// The Win32 serial layer. The pair tests need two COM ports joined like a null-modem cable:
// scripts/test-windows.sh links two Wine COM ports to the ends of a socat pseudo-terminal pair and
// names them in QUARZEL_WIN_PORT_PAIR ("COM20,COM21").
#include "platform/create_serial_port.h"
#include "platform/port_name.h"
#include "platform/serial_error.h"
#include "platform/win32_serial_port.h"
#include "tests/support/serial_port_contract.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "platform/win32_windows.h"

namespace quarzel
{
namespace
{

// What a port opens for a COM name from the environment.
std::string DeviceOf(const std::string& name)
{
    return PortName::Parse(name)->DevicePath();
}

TEST(Win32SerialPortNames, DevicePathAddsTheDevicePrefixOnlyToComNames)
{
    struct Case
    {
        const char* name;
        const char* path; // empty: no port name
    };
    // COM names come out in upper case with the device prefix, which Windows needs from COM10
    // upwards. A name that already has the prefix is not given a second one, and behind it a name
    // other than COM is accepted too. Without the prefix, COM must be followed by digits and
    // nothing else.
    const Case cases[] = {
        {"COM3", "\\\\.\\COM3"},
        {"COM12", "\\\\.\\COM12"},
        {"com4", "\\\\.\\COM4"},
        {"\\\\.\\COM5", "\\\\.\\COM5"},
        {"COM", ""},
        {"COMX", ""},
        {"COM1x", ""},
        {"\\\\.\\CNCA0", "\\\\.\\CNCA0"},
    };
    for (const Case& c : cases)
    {
        // A name that does not parse is turned into the empty string, so one table covers both
        // outcomes.
        const auto name = PortName::Parse(c.name);
        EXPECT_EQ(name ? name->DevicePath() : std::string(), c.path) << c.name;
    }
}

TEST(Win32SerialPortErrors, MissingPortReportsTheSystemErrorAndItsText)
{
    auto port = CreateSerialPort();
    try
    {
        port->OpenPort(DeviceOf("COM199"));
        FAIL() << "no exception";
    }
    catch (const SerialError& e)
    {
        EXPECT_EQ(e.code(), std::error_code(ERROR_FILE_NOT_FOUND, std::system_category()));
        EXPECT_FALSE(e.text().empty());
        // A search from position 0 backwards finds the text only at the very start. A message
        // beginning this way would be the substitute used when the system supplies no text.
        EXPECT_EQ(e.text().rfind("Windows-Fehler", 0), std::string::npos) << "no text from the system";
        EXPECT_EQ(e.what(), e.text());
        EXPECT_EQ(e.systemText(), e.text());
        // The port was never open, so a failed open must not count as a lost connection.
        EXPECT_FALSE(IsConnectionLoss(e.code()));
    }
    EXPECT_FALSE(port->IsOpen());
}

TEST(Win32SerialPortErrors, OwnCodesHaveTheirTexts)
{
    Win32SerialPort port;
    try
    {
        // Nothing has been opened, so the error carries the layer's own code instead of one from
        // the system.
        port.WriteByte(1);
        FAIL() << "no exception";
    }
    catch (const SerialError& e)
    {
        EXPECT_EQ(e.code(), SerialErrc::NotOpen);
        EXPECT_STREQ(e.what(), "Port nicht geöffnet");
    }
    EXPECT_EQ(SerialError(SerialErrc::Timeout).text(), "Zeitüberschreitung");
}

// Two Win32 ports on a linked COM pair: the first is the port under test, the second its other end.
class ComPortPair : public test::PortPair
{
  public:
    // Both ends are opened before either is configured, and both get the same line settings. The
    // purge drops bytes an earlier test left behind, since the linked pair outlives each test.
    ComPortPair(const std::string& nameA, const std::string& nameB) : m_nameA(DeviceOf(nameA))
    {
        m_a.OpenPort(DeviceOf(nameA));
        m_b.OpenPort(DeviceOf(nameB));
        for (Win32SerialPort* port : {&m_a, &m_b})
        {
            port->ConfigurePort(115200, 8, 'N', 1, false, false);
            port->PurgeBuffers();
        }
    }
    SerialPort& Port() override { return m_a; }
    std::string Name() override { return m_nameA; }
    void PeerWrite(const std::string& bytes) override { m_b.WriteBytes(bytes); }
    std::string PeerRead(std::size_t count, int timeoutMs) override
    {
        return m_b.ReadBytes(static_cast<int>(count), timeoutMs);
    }

  private:
    std::string m_nameA;
    Win32SerialPort m_a;
    Win32SerialPort m_b;
};

// Null means that no pair is configured. Otherwise the names are split at the first comma: in
// "COM20,COM21" it is at index 5, giving "COM20" before it and "COM21" from index 6 on.
std::unique_ptr<test::PortPair> MakeComPortPair()
{
    const char* pair = std::getenv("QUARZEL_WIN_PORT_PAIR");
    if (!pair || !std::strchr(pair, ','))
        return nullptr;
    const std::string names = pair;
    const std::size_t comma = names.find(',');
    return std::make_unique<ComPortPair>(names.substr(0, comma), names.substr(comma + 1));
}

using test::SerialPortContract;
// Runs the shared serial port contract on the Win32 port, with a linked COM pair as its two ends.
INSTANTIATE_TEST_SUITE_P(Win32, SerialPortContract,
                         ::testing::Values(test::PortPairFactory{"ComPair", MakeComPortPair}),
                         test::PortPairName);

class Win32SerialPair : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Without a pair the skip ends SetUp here and the test body does not run, so a and b may
        // stay null.
        const char* pair = std::getenv("QUARZEL_WIN_PORT_PAIR");
        if (!pair || !std::strchr(pair, ','))
            GTEST_SKIP() << "QUARZEL_WIN_PORT_PAIR not set (scripts/test-windows.sh sets it)";
        const std::string names = pair;
        const std::size_t comma = names.find(',');
        m_nameA = names.substr(0, comma);
        m_nameB = names.substr(comma + 1);
        for (auto* port : {&a, &b})
            *port = CreateSerialPort();
        ASSERT_NO_THROW(a->OpenPort(DeviceOf(m_nameA)));
        ASSERT_NO_THROW(b->OpenPort(DeviceOf(m_nameB)));
        // Both ends need equal settings, and the purge keeps bytes of an earlier test out of this
        // one.
        for (auto* port : {&a, &b})
        {
            ASSERT_NO_THROW((*port)->ConfigurePort(115200, 8, 'N', 1, false, false));
            (*port)->PurgeBuffers();
        }
    }

    std::string m_nameA;
    std::string m_nameB;
    std::unique_ptr<SerialPort> a;
    std::unique_ptr<SerialPort> b;
};

TEST_F(Win32SerialPair, ReadBytesReturnsTheShortfall)
{
    b->WriteBytes("ab");
    // Only two of the five bytes ever come: the read gives up after 300 ms and returns what it has
    // instead of throwing.
    EXPECT_EQ(a->ReadBytes(5, 300), "ab");
    b->WriteBytes("cdefg");
    EXPECT_EQ(a->ReadBytes(3, 1000), "cde");
    // The rest waits for the next read.
    EXPECT_EQ(a->ReadByte(1000), 'f');
    EXPECT_EQ(a->ReadBytes(1, 1000), "g");
}

TEST_F(Win32SerialPair, ReadsWaitForBytesThatArriveLater)
{
    std::thread writer(
        [this]
        {
            // The pauses let each read begin on an empty line, so it has to wait for its bytes.
            // The thread uses only b, the main thread only a.
            Sleep(100);
            b->WriteByte('x');
            Sleep(100);
            b->WriteBytes("yz");
        });
    // EXPECT, not ASSERT: an early return would destroy a thread not yet joined, which terminates
    // the program.
    EXPECT_EQ(a->ReadByte(5000), 'x');
    EXPECT_EQ(a->ReadBytes(2, 5000), "yz");
    writer.join();
}

TEST_F(Win32SerialPair, LargeBlockArrivesWholeAfterDrain)
{
    std::string block(20000, '\0');
    // The factor 7 is odd, so 256 neighbouring bytes take 256 different values, and i / 256 shifts
    // each further stretch by one: index 0 holds 0, index 256 holds 1. A lost or swapped stretch
    // therefore shows.
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 7 + i / 256);
    std::string received;
    // Reading runs alongside the write, so that 20000 bytes cannot stall on full buffers between
    // the ends.
    std::thread reader([&] { received = b->ReadBytes(static_cast<int>(block.size()), 10000); });
    EXPECT_NO_THROW(a->WriteBytes(block));
    EXPECT_NO_THROW(a->DrainOutput());
    // The thread fills received, so it may be compared only after the join.
    reader.join();
    EXPECT_EQ(received, block);
}

// Wine's ntdll exports wine_get_version; the one in Windows does not.
bool UnderWine()
{
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

TEST_F(Win32SerialPair, PortIsExclusiveWhileOpenAndFreeAfterClose)
{
    auto other = CreateSerialPort();
    // Windows refuses a second open of a COM port; Wine does not enforce that on its COM devices.
    if (!UnderWine())
    {
        EXPECT_EQ(test::SerialErrorOf([&] { other->OpenPort(DeviceOf(m_nameA)); }),
                  std::error_code(ERROR_ACCESS_DENIED, std::system_category()));
        EXPECT_FALSE(other->IsOpen());
    }

    // The name has to be free as soon as ClosePort returns. The byte from b then shows that the
    // second object really holds the same end of the line.
    a->ClosePort();
    EXPECT_FALSE(a->IsOpen());
    EXPECT_NO_THROW(other->OpenPort(DeviceOf(m_nameA)));
    EXPECT_TRUE(other->IsOpen());
    b->WriteByte('c');
    EXPECT_EQ(other->ReadByte(1000), 'c');
}

} // namespace
} // namespace quarzel
