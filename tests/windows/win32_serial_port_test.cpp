// The Win32 serial layer. The pair tests need two COM ports joined like a null-modem cable:
// scripts/test-windows.sh links two Wine COM ports to the ends of a socat pseudo-terminal pair and
// names them in QUARZEL_WIN_PORT_PAIR ("COM20,COM21").
#include "platform/create_serial_port.h"
#include "platform/serial_error.h"
#include "platform/win32_serial_port.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace quarzel
{
namespace
{

TEST(Win32SerialPortNames, DevicePathAddsTheDevicePrefixOnlyToComNames)
{
    struct Case
    {
        const char* name;
        const char* path;
    };
    const Case cases[] = {
        {"COM3", "\\\\.\\COM3"}, {"COM12", "\\\\.\\COM12"},
        {"com4", "\\\\.\\com4"}, {"\\\\.\\COM5", "\\\\.\\COM5"},
        {"COM", "COM"},          {"COMX", "COMX"},
        {"COM1x", "COM1x"},      {"\\\\.\\CNCA0", "\\\\.\\CNCA0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Win32SerialPort::DevicePath(c.name), c.path) << c.name;
}

TEST(Win32SerialPortErrors, MissingPortReportsTheSystemErrorAndItsText)
{
    auto port = CreateSerialPort();
    port->OpenPort("COM199");
    EXPECT_FALSE(port->IsOpen());
    EXPECT_EQ(port->LastErrorCode(), ERROR_FILE_NOT_FOUND);
    const std::string text = port->GetErrorDesc(port->LastErrorCode());
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text, "OK");
    EXPECT_EQ(port->GetErrorDesc(0), "OK");

    port->SetRaiseExcept(true);
    try
    {
        port->OpenPort("COM199");
        FAIL() << "no exception";
    }
    catch (const SerialError& e)
    {
        EXPECT_EQ(e.code(), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(e.what(), text);
    }
}

TEST(Win32SerialPortErrors, ClosedPortRecordsNotOpenOrRaises)
{
    Win32SerialPort port;
    EXPECT_EQ(port.ReadByte(10), 0);
    EXPECT_EQ(port.LastErrorCode(), serial_error::NotOpen);
    EXPECT_FALSE(port.WaitReadable(0));
    port.SetRaiseExcept(true);
    EXPECT_THROW(port.WriteByte(1), SerialError);
    EXPECT_THROW(port.PurgeBuffers(), SerialError);
    EXPECT_THROW(port.DrainOutput(), SerialError);
}

class Win32SerialPair : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        const char* pair = std::getenv("QUARZEL_WIN_PORT_PAIR");
        if (!pair || !std::strchr(pair, ','))
            GTEST_SKIP() << "QUARZEL_WIN_PORT_PAIR not set (scripts/test-windows.sh sets it)";
        const std::string names = pair;
        const std::size_t comma = names.find(',');
        m_nameA = names.substr(0, comma);
        m_nameB = names.substr(comma + 1);
        for (auto* port : {&a, &b})
            *port = CreateSerialPort();
        a->OpenPort(m_nameA);
        ASSERT_EQ(a->LastErrorCode(), 0) << a->GetErrorDesc(a->LastErrorCode());
        b->OpenPort(m_nameB);
        ASSERT_EQ(b->LastErrorCode(), 0) << b->GetErrorDesc(b->LastErrorCode());
        for (auto* port : {&a, &b})
        {
            (*port)->ConfigurePort(115200, 8, 'N', 1, false, false);
            ASSERT_EQ((*port)->LastErrorCode(), 0);
            (*port)->PurgeBuffers();
        }
    }

    std::string m_nameA;
    std::string m_nameB;
    std::unique_ptr<SerialPort> a;
    std::unique_ptr<SerialPort> b;
};

TEST_F(Win32SerialPair, ConfiguresEverySelectableBaudRate)
{
    for (int rate : {4800, 9600, 14400, 19200, 28800, 38400, 57600, 115200, 128000})
    {
        a->ConfigurePort(rate, 8, 'N', 1, false, false);
        EXPECT_EQ(a->LastErrorCode(), 0) << rate << ": " << a->GetErrorDesc(a->LastErrorCode());
    }
    a->SetRaiseExcept(true);
    EXPECT_THROW(a->ConfigurePort(0, 8, 'N', 1, false, false), SerialError);
}

TEST_F(Win32SerialPair, CarriesEveryByteValueUnchangedBothWays)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    a->WriteBytes(all);
    a->DrainOutput();
    EXPECT_EQ(a->LastErrorCode(), 0);
    EXPECT_EQ(b->ReadBytes(256, 2000), all);
    EXPECT_EQ(b->LastErrorCode(), 0);

    for (int value : {0x00, 0x11, 0x13, 0x0D, 0x0A, 0xA5, 0xFF})
    {
        b->WriteByte(static_cast<std::uint8_t>(value));
        EXPECT_EQ(a->ReadByte(1000), value);
        EXPECT_EQ(a->LastErrorCode(), 0);
    }
}

TEST_F(Win32SerialPair, ReadByteTimeOutReturnsZeroOrRaises)
{
    EXPECT_EQ(a->ReadByte(50), 0);
    EXPECT_EQ(a->LastErrorCode(), serial_error::Timeout);
    EXPECT_EQ(a->GetErrorDesc(a->LastErrorCode()), "Zeitüberschreitung");

    a->SetRaiseExcept(true);
    try
    {
        a->ReadByte(50);
        FAIL() << "no exception";
    }
    catch (const SerialError& e)
    {
        EXPECT_EQ(e.code(), serial_error::Timeout);
    }
    // A later success clears the code.
    b->WriteByte(7);
    EXPECT_EQ(a->ReadByte(1000), 7);
    EXPECT_EQ(a->LastErrorCode(), 0);
}

TEST_F(Win32SerialPair, ReadBytesReturnsTheShortfallWithTimeout)
{
    b->WriteBytes("ab");
    EXPECT_EQ(a->ReadBytes(5, 300), "ab");
    EXPECT_EQ(a->LastErrorCode(), serial_error::Timeout);
    b->WriteBytes("cdefg");
    EXPECT_EQ(a->ReadBytes(3, 1000), "cde");
    EXPECT_EQ(a->LastErrorCode(), 0);
    // The rest waits for the next read.
    EXPECT_EQ(a->ReadByte(1000), 'f');
    EXPECT_EQ(a->ReadBytes(1, 1000), "g");
}

TEST_F(Win32SerialPair, ReadsWaitForBytesThatArriveLater)
{
    std::thread writer(
        [this]
        {
            Sleep(100);
            b->WriteByte('x');
            Sleep(100);
            b->WriteBytes("yz");
        });
    EXPECT_EQ(a->ReadByte(5000), 'x');
    EXPECT_EQ(a->ReadBytes(2, 5000), "yz");
    writer.join();
    EXPECT_EQ(a->LastErrorCode(), 0);
}

TEST_F(Win32SerialPair, WaitReadableKeepsTheByteForTheNextRead)
{
    EXPECT_FALSE(a->WaitReadable(30));
    b->WriteByte(0x42);
    EXPECT_TRUE(a->WaitReadable(2000));
    EXPECT_TRUE(a->WaitReadable(0));
    EXPECT_EQ(a->ReadByte(0), 0x42);
    EXPECT_FALSE(a->WaitReadable(0));
}

TEST_F(Win32SerialPair, PurgeDropsUnreadInputAndOurReadAhead)
{
    b->WriteBytes("old bytes");
    ASSERT_TRUE(a->WaitReadable(2000));
    Sleep(50);
    a->PurgeBuffers();
    EXPECT_EQ(a->LastErrorCode(), 0);
    EXPECT_FALSE(a->WaitReadable(50));
    b->WriteByte('n');
    EXPECT_EQ(a->ReadByte(1000), 'n');
}

TEST_F(Win32SerialPair, LargeBlockArrivesWholeAfterDrain)
{
    std::string block(20000, '\0');
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 7 + i / 256);
    std::string received;
    std::thread reader([&] { received = b->ReadBytes(static_cast<int>(block.size()), 10000); });
    a->WriteBytes(block);
    EXPECT_EQ(a->LastErrorCode(), 0);
    a->DrainOutput();
    EXPECT_EQ(a->LastErrorCode(), 0);
    reader.join();
    EXPECT_EQ(received, block);
}

TEST_F(Win32SerialPair, DtrSwitchesWithoutError)
{
    a->SetRaiseExcept(true);
    for (bool level : {false, true, false})
    {
        EXPECT_NO_THROW(a->SetDTR(level));
        EXPECT_EQ(a->LastErrorCode(), 0);
    }
}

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
        other->OpenPort(m_nameA);
        EXPECT_FALSE(other->IsOpen());
        EXPECT_EQ(other->LastErrorCode(), ERROR_ACCESS_DENIED);
    }

    a->ClosePort();
    EXPECT_FALSE(a->IsOpen());
    other->OpenPort(m_nameA);
    EXPECT_TRUE(other->IsOpen());
    EXPECT_EQ(other->LastErrorCode(), 0);
    b->WriteByte('c');
    EXPECT_EQ(other->ReadByte(1000), 'c');
}

} // namespace
} // namespace quarzel
