#pragma once

// What every serial port promises (see SerialPort), as one suite that each port runs against a
// pair of its own: pseudo-terminals for the POSIX port, a COM pair for the Win32 port under Wine,
// the scripted line for the fake port. A test file includes this once and instantiates it.

#include "platform/serial_error.h"
#include "platform/serial_port.h"
#include "tools/port_lists.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace quarzel::test
{

// The port under test, open at 115200 baud 8N1, and the other end of its line.
class PortPair
{
  public:
    virtual ~PortPair() = default;
    virtual SerialPort& Port() = 0;
    virtual void PeerWrite(const std::string& bytes) = 0;
    // What reached the other end within timeoutMs, up to count bytes.
    virtual std::string PeerRead(std::size_t count, int timeoutMs) = 0;
};

struct PortPairFactory
{
    const char* Name;
    // Null when the pair cannot be made here (the test is then skipped).
    std::function<std::unique_ptr<PortPair>()> Make;
};

inline std::string PortPairName(const ::testing::TestParamInfo<PortPairFactory>& info)
{
    return info.param.Name;
}

class SerialPortContract : public ::testing::TestWithParam<PortPairFactory>
{
  protected:
    void SetUp() override
    {
        pair = GetParam().Make();
        if (!pair)
            GTEST_SKIP() << GetParam().Name << ": no port pair here";
        port = &pair->Port();
        ASSERT_TRUE(port->IsOpen());
        ASSERT_EQ(port->LastErrorCode(), 0);
    }

    std::unique_ptr<PortPair> pair;
    SerialPort* port = nullptr;
};

TEST_P(SerialPortContract, EveryByteValueCrossesBothWays)
{
    std::string all(256, '\0');
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<char>(i);
    port->WriteByte(0xA5);
    port->WriteBytes(all);
    port->DrainOutput();
    EXPECT_EQ(pair->PeerRead(257, 2000), "\xA5" + all);

    pair->PeerWrite(all);
    EXPECT_EQ(port->ReadByte(1000), 0);
    EXPECT_EQ(port->ReadBytes(255, 2000), all.substr(1));
    EXPECT_EQ(port->LastErrorCode(), 0);
}

TEST_P(SerialPortContract, TimeoutsAreRecordedOrRaisedAndASuccessClearsThem)
{
    EXPECT_EQ(port->ReadByte(50), 0);
    EXPECT_EQ(port->LastErrorCode(), serial_error::Timeout);
    EXPECT_TRUE(port->IsOpen()); // a time-out is no failure of the device

    pair->PeerWrite("ab");
    EXPECT_EQ(port->ReadBytes(5, 300), "ab"); // the shortfall: what came, and the time-out
    EXPECT_EQ(port->LastErrorCode(), serial_error::Timeout);

    port->SetRaiseExcept(true);
    EXPECT_TRUE(port->RaiseExcept());
    try
    {
        port->ReadByte(20);
        ADD_FAILURE() << "no exception";
    }
    catch (const SerialError& e)
    {
        EXPECT_EQ(e.code(), serial_error::Timeout);
    }
    EXPECT_THROW(port->ReadBytes(1, 20), SerialError);
    pair->PeerWrite("z");
    EXPECT_EQ(port->ReadByte(1000), 'z');
    EXPECT_EQ(port->LastErrorCode(), 0);
}

TEST_P(SerialPortContract, WaitReadableKeepsTheByteForTheNextRead)
{
    EXPECT_FALSE(port->WaitReadable(30));
    pair->PeerWrite("xy");
    EXPECT_TRUE(port->WaitReadable(2000));
    EXPECT_EQ(port->ReadByte(100), 'x');
    EXPECT_TRUE(port->WaitReadable(1000));
    EXPECT_EQ(port->ReadByte(0), 'y');
    EXPECT_FALSE(port->WaitReadable(0));
}

TEST_P(SerialPortContract, PurgeDropsUnreadInput)
{
    pair->PeerWrite("old bytes");
    ASSERT_TRUE(port->WaitReadable(2000));
    EXPECT_EQ(port->ReadByte(100), 'o'); // the rest may sit in a read-ahead of our own
    port->PurgeBuffers();
    EXPECT_EQ(port->LastErrorCode(), 0);
    EXPECT_FALSE(port->WaitReadable(50));
    pair->PeerWrite("n");
    EXPECT_EQ(port->ReadByte(1000), 'n');
}

TEST_P(SerialPortContract, EverySelectableBaudRateConfigures)
{
    for (const std::int32_t rate : BaudRates)
    {
        port->ConfigurePort(rate, 8, 'N', 1, false, false);
        EXPECT_EQ(port->LastErrorCode(), 0) << rate;
    }
}

TEST_P(SerialPortContract, DtrSwitchesWithoutError)
{
    port->SetRaiseExcept(true);
    for (bool level : {false, true, false})
    {
        EXPECT_NO_THROW(port->SetDTR(level));
        EXPECT_EQ(port->LastErrorCode(), 0);
    }
}

TEST_P(SerialPortContract, AClosedPortRecordsNotOpenOrRaises)
{
    port->ClosePort();
    EXPECT_FALSE(port->IsOpen());
    EXPECT_EQ(port->ReadByte(10), 0);
    EXPECT_EQ(port->LastErrorCode(), serial_error::NotOpen);
    EXPECT_FALSE(port->WaitReadable(0));
    port->SetRaiseExcept(true);
    EXPECT_THROW(port->WriteByte(1), SerialError);
    EXPECT_THROW(port->PurgeBuffers(), SerialError);
    EXPECT_THROW(port->DrainOutput(), SerialError);
}

} // namespace quarzel::test
