#pragma once

// What every serial port promises (see SerialPort), as one suite that each port runs against a
// pair of its own: pseudo-terminals for the POSIX port, a COM pair for the Win32 port under Wine,
// the scripted line for the fake port. A test file includes this once and instantiates it.

#include "platform/serial_error.h"
#include "platform/serial_port.h"
#include "tests/support/serial_error_of.h"
#include "tools/port_lists.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace quarzel::test
{

// The port under test, open at 115200 baud 8N1, and the other end of its line.
class PortPair
{
  public:
    virtual ~PortPair() = default;
    virtual SerialPort& Port() = 0;
    // The name the port under test opens by.
    virtual std::string Name() = 0;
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

// A value outside the port's contract, refused by the port itself before the driver sees it.
inline bool RefusedByThePort(const std::optional<std::error_code>& error)
{
    return error && *error == std::errc::invalid_argument && error->category() == std::generic_category();
}

// A value the port passes on: taken, or refused by the driver with the system's own code (a
// pseudo-terminal has no parity bit, and some refuse other than 8 data bits).
inline bool PassedToTheDriver(const std::optional<std::error_code>& error)
{
    return !error || error->category() == std::system_category();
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
    }

    // The port still carries bytes to the other end.
    void ExpectLineWorks(const std::string& note)
    {
        ASSERT_TRUE(port->IsOpen()) << note;
        port->PurgeBuffers();
        pair->PeerRead(100000, 100); // whatever an earlier step left at the other end
        port->WriteBytes("ok");
        port->DrainOutput();
        EXPECT_EQ(pair->PeerRead(2, 2000), "ok") << note;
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
    EXPECT_EQ(port->ReadByte(1000), std::optional<std::uint8_t>(0));
    EXPECT_EQ(port->ReadBytes(255, 2000), all.substr(1));
}

TEST_P(SerialPortContract, ATimeoutIsNoErrorAndAShortfallGivesWhatCame)
{
    EXPECT_EQ(port->ReadByte(50), std::nullopt);
    EXPECT_TRUE(port->IsOpen()); // a time-out is no failure of the device

    pair->PeerWrite("ab");
    EXPECT_EQ(port->ReadBytes(5, 300), "ab");
    EXPECT_EQ(port->ReadBytes(1, 20), "");
    pair->PeerWrite("z");
    EXPECT_EQ(port->ReadByte(1000), 'z');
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
    EXPECT_FALSE(port->WaitReadable(50));
    pair->PeerWrite("n");
    EXPECT_EQ(port->ReadByte(1000), 'n');
}

TEST_P(SerialPortContract, EverySelectableBaudRateConfigures)
{
    for (const std::int32_t rate : BaudRates)
        EXPECT_NO_THROW(port->ConfigurePort(rate, 8, 'N', 1, false, false)) << rate;
}

TEST_P(SerialPortContract, DtrSwitchesWithoutError)
{
    for (bool level : {false, true, false})
        EXPECT_NO_THROW(port->SetDTR(level));
}

TEST_P(SerialPortContract, ParityLettersAreTakenOrRefusedAlike)
{
    struct Case
    {
        char parity;
        bool taken;
    };
    // Mark and space parity are refused: not every driver can do them.
    const Case cases[] = {{'N', true},  {'n', true},  {'E', true},  {'e', true},
                          {'O', true},  {'o', true},  {'M', false}, {'m', false},
                          {'S', false}, {'s', false}, {'X', false}, {'\0', false}};
    for (const Case& c : cases)
    {
        const auto error = SerialErrorOf([&] { port->ConfigurePort(115200, 8, c.parity, 1, false, false); });
        EXPECT_EQ(c.taken ? PassedToTheDriver(error) : RefusedByThePort(error), true)
            << c.parity << ": " << (error ? error->message() : "taken");
        EXPECT_TRUE(port->IsOpen()) << c.parity;
    }
    port->ConfigurePort(115200, 8, 'N', 1, false, false);
    ExpectLineWorks("after the parity letters");
}

TEST_P(SerialPortContract, DataBitsFiveToEightAreTakenOthersRefused)
{
    for (int bits : {4, 5, 6, 7, 8, 9, 0, -1})
    {
        const auto error = SerialErrorOf([&] { port->ConfigurePort(115200, bits, 'N', 1, false, false); });
        const bool taken = bits >= 5 && bits <= 8;
        EXPECT_EQ(taken ? PassedToTheDriver(error) : RefusedByThePort(error), true)
            << bits << ": " << (error ? error->message() : "taken");
        EXPECT_TRUE(port->IsOpen()) << bits;
    }
    port->ConfigurePort(115200, 8, 'N', 1, false, false);
    ExpectLineWorks("after the data bits");
}

TEST_P(SerialPortContract, ClosingAfterAFailedConfigureReleasesThePort)
{
    struct Case
    {
        const char* name;
        int baud;
        int dataBits;
        char parity;
        int stopBits;
    };
    const Case cases[] = {
        {"no rate", 0, 8, 'N', 1},
        {"nine data bits", 115200, 9, 'N', 1},
        {"mark parity", 115200, 8, 'M', 1},
        {"three stop bits", 115200, 8, 'N', 3},
    };
    for (const Case& c : cases)
    {
        EXPECT_THROW(port->ConfigurePort(c.baud, c.dataBits, c.parity, c.stopBits, false, false), SerialError)
            << c.name;
        port->ClosePort();
        EXPECT_FALSE(port->IsOpen()) << c.name;
        port->ClosePort(); // twice is harmless
        port->OpenPort(pair->Name());
        port->ConfigurePort(115200, 8, 'N', 1, false, false);
        ExpectLineWorks(c.name);
    }
}

TEST_P(SerialPortContract, DrainOnAHeldLineEndsAndThePortStaysUsable)
{
    // Hardware flow control with nobody asserting CTS on the other side and nobody reading: the
    // output may never move. The drain must come back either way.
    port->ConfigurePort(115200, 8, 'N', 1, false, true);
    port->WriteBytes(std::string(2000, 'h'));
    const auto error = SerialErrorOf([&] { port->DrainOutput(); });
    EXPECT_TRUE(!error || *error == SerialErrc::Timeout) << error->message();
    EXPECT_TRUE(port->IsOpen());
    port->ConfigurePort(115200, 8, 'N', 1, false, false);
    ExpectLineWorks("after the held line");
}

TEST_P(SerialPortContract, AClosedPortThrowsNotOpen)
{
    port->ClosePort();
    EXPECT_FALSE(port->IsOpen());
    const std::function<void()> calls[] = {
        [&] { port->ReadByte(10); },
        [&] { port->ReadBytes(2, 10); },
        [&] { port->WaitReadable(0); },
        [&] { port->WriteByte(1); },
        [&] { port->WriteBytes("ab"); },
        [&] { port->PurgeBuffers(); },
        [&] { port->DrainOutput(); },
        [&] { port->SetDTR(true); },
        [&] { port->ConfigurePort(115200, 8, 'N', 1, false, false); },
    };
    for (std::size_t i = 0; i < std::size(calls); ++i)
        EXPECT_EQ(SerialErrorOf(calls[i]), make_error_code(SerialErrc::NotOpen)) << "call " << i;
}

} // namespace quarzel::test
