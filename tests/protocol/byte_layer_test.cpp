/*
 * Exercises the lowest layer of the bootloader session: the checksum, sending and receiving single
 * bytes, line inversion and reading back the echo. It reaches the session's internals through
 * BootloaderSessionTestAccess and observes them on a fake port and clock. The last tests cover a
 * new session's defaults and the table that maps chip signatures to names.
 */
#include "session_fixture.h"

#include "platform/serial_error.h"

namespace quarzel::test
{
namespace
{

using Access = BootloaderSessionTestAccess;

class ByteLayerTest : public SessionTest
{
};

TEST_F(ByteLayerTest, CrcCheckValues)
{
    struct Case
    {
        std::string data;
        std::uint16_t crc;
    };
    for (const Case& c : {Case{"123456789", 0xBB3D}, Case{"abc", 0x9738}, Case{"", 0x0000}})
    {
        // One session serves all cases, so each must start from a cleared checksum; the empty case
        // shows that the start value is 0.
        session.ResetCRC();
        // The cast keeps bytes from 80 upwards positive where char is signed.
        for (char ch : c.data)
            Access::UpdateCRC(session, static_cast<std::uint8_t>(ch));
        EXPECT_EQ(session.Crc(), c.crc) << c.data;
    }
}

TEST_F(ByteLayerTest, OwnCrcLowByteFirstBringsCrcBackToZero)
{
    for (const std::string& data : {std::string("abc"), Bytes("A5 13 00 FF 80"), std::string(300, '\xA5')})
    {
        session.ResetCRC();
        for (char ch : data)
            Access::UpdateCRC(session, static_cast<std::uint8_t>(ch));
        const std::uint16_t crc = session.Crc();
        // The order matters: with the low byte first, data followed by its own checksum gives 0,
        // so a received block can be checked by comparing with 0.
        Access::UpdateCRC(session, crc & 0xFF);
        Access::UpdateCRC(session, crc >> 8);
        EXPECT_EQ(session.Crc(), 0) << Hex(data);
    }
}

TEST_F(ByteLayerTest, InversionOnTheWireButNotInTheCrc)
{
    Configure([&](SessionSettings& s) { s.InvertCom = true; });
    Access::SendByte(session, 0xA5);
    // A5 leaves as its complement 5A.
    EXPECT_EQ(Hex(port.Written()), "5A");
    std::uint16_t plain = 0;
    {
        // A session without inversion supplies the reference value; updating the checksum needs no
        // port.
        BootloaderSession other(memory, {}, clock);
        Access::UpdateCRC(other, 0xA5);
        plain = other.Crc();
    }
    // The checksum is taken over A5, not over the 5A on the wire, so both line types give the same
    // value.
    EXPECT_EQ(session.Crc(), plain);

    port.Feed(Bytes("55"), 0);
    EXPECT_EQ(Access::ReceiveByte(session, 10), 0xAA);
}

TEST_F(ByteLayerTest, SendDataIsOneWriteOfTheInvertedBytes)
{
    Configure([&](SessionSettings& s) { s.InvertCom = true; });
    Access::SendData(session, Bytes("0D 4B 00 FF"));
    // The whole buffer is inverted first and then handed over in a single write, not byte by byte.
    ASSERT_EQ(port.Writes().size(), 1u);
    EXPECT_EQ(Hex(port.Writes()[0]), "F2 B4 FF 00");
}

TEST_F(ByteLayerTest, ReadEchoOnlyOnOneWireLinesAndAShortfallIsNoFailure)
{
    port.SetEcho(true);
    for (WireMode mode : {WireMode::Unknown, WireMode::TwoWire})
    {
        // While the wiring is unknown or two-wire, ReadEcho must not touch the port, or it would
        // swallow bytes of the device's answer.
        BootloaderSessionTestAccess::SetWire(session, mode);
        port.ClearCalls();
        Access::ReadEcho(session, 2);
        EXPECT_EQ(Trace(port), "") << static_cast<int>(mode);
    }

    BootloaderSessionTestAccess::SetWire(session, WireMode::OneWire);
    // With echo on, both sent bytes come back and wait in the receive buffer.
    Access::SendByte(session, 0x11);
    Access::SendByte(session, 0x22);
    port.ClearCalls();
    Access::ReadEcho(session, 2);
    // The trace shows the output being drained (D) before the two echo bytes are read (e2).
    EXPECT_EQ(Trace(port), "D e2");
    // The echo was already there, so reading it took no time on the fake clock.
    EXPECT_EQ(clock.NowMs(), 0);
    EXPECT_EQ(port.Unread(), 0u);

    // Shortfall: waits the whole 250 ms and raises nothing.
    port.ClearCalls();
    EXPECT_NO_THROW(Access::ReadEcho(session, 3));
    EXPECT_EQ(clock.NowMs(), ReceiveTimeout);
}

TEST_F(ByteLayerTest, FreshSession)
{
    // Neither a port nor a clock is given: a session can be built first and configured later.
    BootloaderSession fresh(memory, {});
    EXPECT_EQ(fresh.GetPassword(), "Kivo");
    EXPECT_EQ(fresh.Settings().FirmwareKey, "");
    EXPECT_EQ(fresh.Settings().KeyMode, FirmwareKeyMode::None);
    EXPECT_EQ(fresh.Wire(), WireMode::Unknown);
    EXPECT_EQ(fresh.Crc(), 0);
    EXPECT_EQ(fresh.CurrentAddress(), 0);
    EXPECT_FALSE(fresh.Settings().ToggleDTR);
    EXPECT_FALSE(fresh.Settings().InvertCom);
    EXPECT_EQ(fresh.Settings().Port, nullptr);
    // The session refers to the caller's image and does not copy it.
    EXPECT_EQ(&fresh.Image(), &memory);
    EXPECT_EQ(BootloaderSession::SupportedVersion(), "2.1");
}

TEST(DeviceTableTest, Lookup)
{
    struct Case
    {
        std::string signature;
        std::string name;
    };
    // Signatures are compared as exact text, so lower case, a trailing blank or a missing digit
    // all give "Unbekannt". Two signatures may share one name, as for ATmega328P.
    const Case cases[] = {
        {"1E 95 0F", "ATmega328P"},
        {"1E 95 14", "ATmega328P"},
        {"1E 90 07", "ATtiny13"},
        {"1E 94 15", "Atmega168PB"},
        {"1E A8 02", "ATmega256RFR2"},
        {"1E 95 16", "ATmega328PB"},
        // Chips of our bootloader that the known table lacks come after it.
        {"1E 98 01", "ATmega2560"},
        {"1E 97 05", "ATmega1284P"},
        {"1E 96 0A", "ATmega644P"},
        {"1E 91 08", "ATtiny25"},
        // A chip of both tables keeps the known table's entry.
        {"1E 93 0B", "ATtiny85"},
        {"1e 95 0f", "Unbekannt"},
        {"1E 95 0F ", "Unbekannt"},
        {"1E 95 0", "Unbekannt"},
        {"1E 99 99", "Unbekannt"},
        {"", "Unbekannt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BootloaderSession::GetDeviceName(c.signature), c.name) << '"' << c.signature << '"';
}

TEST(DeviceTableTest, EveryEntryIsWellFormedAndFoundByItsSignature)
{
    int found = 0;
    const std::vector<std::string>& table = BootloaderSession::DeviceTable();
    for (const std::string& entry : table)
    {
        const std::string text(entry);
        // An entry is an eight-character signature, a colon and a name, as in "1E A8
        // 02:ATmega256RFR2". The assertion demands at least one character of name and guards the
        // access to text[8].
        ASSERT_GT(text.size(), 9u) << text;
        EXPECT_EQ(text[8], ':') << text;
        const std::string name = BootloaderSession::GetDeviceName(text.substr(0, 8));
        if (name == text.substr(9))
            ++found;
    }
    // Every entry is found by its own signature: no signature stands twice.
    EXPECT_EQ(found, static_cast<int>(table.size()));
    // The 30 known chips, then the 8 of the bootloader's chip table that they lack.
    EXPECT_EQ(table.size(), 38u);
    // Index 29 is the last of the 30 known chips, so this fixes where the bootloader's own chips
    // begin.
    EXPECT_EQ(table[29], "1E A8 02:ATmega256RFR2");
}

} // namespace
} // namespace quarzel::test
