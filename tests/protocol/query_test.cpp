/*
 * Tests the four queries that read a data record from the device: revision, signature, flash size
 * and buffer size. A table scripts the reply to each command and names the value or the message it
 * must lead to. The tests after it cover the time limit per byte, errors from the port, the
 * one-wire echo and the inverted line. In all of them a query sends two bytes, reads its reply
 * byte by byte and cleans up the line, also when it throws.
 */
#include "session_fixture.h"

#include <ostream>

#include "platform/serial_error.h"

#include <cctype>
#include <stdexcept>

namespace quarzel::test
{
namespace
{

enum class Query
{
    Revision,
    Signature,
    FlashSize,
    BufferSize
};

std::uint8_t CodeOf(Query q)
{
    switch (q)
    {
    case Query::Revision:
        return CmdRevision;
    case Query::Signature:
        return CmdSignature;
    case Query::FlashSize:
        return CmdFlashSize;
    case Query::BufferSize:
        return CmdBufferSize;
    }
    // Reached only for a value outside the enumerators. The switch has no default, so compilers
    // can warn when a new query lacks a case here.
    return 0xFF;
}

// Gives every answer as text so that one table column can hold them all; the two sizes become
// decimal numbers.
std::string RunQuery(BootloaderSession& s, Query q)
{
    switch (q)
    {
    case Query::Revision:
        return s.GetRevision();
    case Query::Signature:
        return s.GetSignature();
    case Query::FlashSize:
        return std::to_string(s.GetFlashSize());
    case Query::BufferSize:
        return std::to_string(s.GetBufferSize());
    }
    return {};
}

struct FrameCase
{
    const char* name;
    Query query;
    const char* answer; // hex
    std::string result; // when error is empty
    std::string error;
};

void PrintTo(const FrameCase& c, std::ostream* os)
{
    *os << c.name;
}

class QueryFrames : public SessionTest, public ::testing::WithParamInterface<FrameCase>
{
};

TEST_P(QueryFrames, ResultOrMessage)
{
    const FrameCase& c = GetParam();
    const std::string command = std::string{static_cast<char>(0xA5), static_cast<char>(CodeOf(c.query))};
    port.Then(command, Bytes(c.answer));
    if (c.error.empty())
        EXPECT_EQ(RunQuery(session, c.query), c.result);
    else
        EXPECT_EQ(MessageOf([&] { RunQuery(session, c.query); }), c.error);
    // Nothing but the command goes out, so neither a good record nor a bad one is acknowledged by
    // the session.
    EXPECT_EQ(port.Written(), command);
    // Command, receive, and the line cleaned up on every path.
    const std::string trace = Trace(port);
    EXPECT_EQ(trace.substr(0, 6), "b b D ");
    EXPECT_EQ(trace.substr(trace.size() - 4), " P D");
}

// The revision's data bytes are written in decimal and joined, and the result must have two
// digits: 02 01 and the single byte 15 (21) both give "2.1". Here 01 and 0A give "1" and "10",
// three digits, so the record is refused and quoted.
const std::string RecordRevision110 = "Ungültiger Datensatz empfangen (Revision)\r\n\"110\"";

// A good reply is A8, a length, the data and AA. The length is one more than the number of data
// bytes: 04 for the three of the signature. Lengths 1 and 0 both mean no data, which a signature
// accepts and a revision or size does not. Sizes have the high byte first and a fixed width: 00 80
// is 128 in two bytes, 00 78 00 is 30720 in three. A wrong first or last byte is RxInvalid, while
// a record that stops early is a time-out.
INSTANTIATE_TEST_SUITE_P(
    Table, QueryFrames,
    ::testing::Values(FrameCase{"signature", Query::Signature, "A8 04 1E 95 0F AA", "1E 95 0F", ""},
                      FrameCase{"revision two bytes", Query::Revision, "A8 03 02 01 AA", "2.1", ""},
                      FrameCase{"revision one byte", Query::Revision, "A8 02 15 AA", "2.1", ""},
                      FrameCase{"revision three digits", Query::Revision, "A8 03 01 0A AA", "",
                                RecordRevision110},
                      FrameCase{"revision empty", Query::Revision, "A8 01 AA", "",
                                "Ungültiger Datensatz empfangen (Revision)\r\n\"\""},
                      FrameCase{"signature empty L1", Query::Signature, "A8 01 AA", "", ""},
                      FrameCase{"signature empty L0", Query::Signature, "A8 00 AA", "", ""},
                      FrameCase{"buffer size empty", Query::BufferSize, "A8 01 AA", "",
                                "Ungültiger Datensatz empfangen (Sendepuffer-Größe)"},
                      FrameCase{"buffer size", Query::BufferSize, "A8 03 00 80 AA", "128", ""},
                      FrameCase{"buffer size big-endian", Query::BufferSize, "A8 03 01 02 AA", "258", ""},
                      FrameCase{"buffer size 3 bytes", Query::BufferSize, "A8 04 00 00 80 AA", "",
                                "Ungültiger Datensatz empfangen (Sendepuffer-Größe)"},
                      FrameCase{"flash size", Query::FlashSize, "A8 04 00 78 00 AA", "30720", ""},
                      FrameCase{"flash size big-endian", Query::FlashSize, "A8 04 03 00 01 AA", "196609", ""},
                      FrameCase{"flash size 2 bytes", Query::FlashSize, "A8 03 78 00 AA", "",
                                "Ungültiger Datensatz empfangen (Flash-Größe)"},
                      FrameCase{"unknown command then silence", Query::Revision, "A7", "", Timeout},
                      FrameCase{"last byte AB", Query::Signature, "A8 04 1E 95 0F AB", "", RxInvalid},
                      FrameCase{"first byte not A8", Query::Signature, "A9 04 1E 95 0F AA", "", RxInvalid},
                      FrameCase{"frame cut short", Query::Signature, "A8 04 1E 95", "", Timeout},
                      FrameCase{"silence", Query::BufferSize, "", "", Timeout}),
    [](const auto& info)
    {
        // GoogleTest does not accept spaces in test names, so "flash size 2 bytes" becomes
        // "flash_size_2_bytes". Case names must still differ after this, as duplicate test names
        // are rejected.
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

class QueryTest : public SessionTest
{
};

TEST_F(QueryTest, EveryByteHasItsOwn250msLimit)
{
    // Each byte comes 200 ms after the previous: slow, but within its own limit.
    const std::string frame = Bytes("A8 04 1E 95 0F AA");
    // The six bytes arrive at 200, 400 and so on up to 1200 ms. One limit of 250 ms for the whole
    // record would fail at the second byte.
    for (std::size_t i = 0; i < frame.size(); ++i)
        port.Feed(frame.substr(i, 1), 200 * static_cast<int>(i + 1));
    EXPECT_EQ(session.GetSignature(), "1E 95 0F");
    EXPECT_EQ(clock.NowMs(), 1200);

    // $A7 and silence: the time-out comes with the wait for the second byte.
    FakeClock clk;
    FakeSerialPort p(clk);
    p.Then(Bytes("A5 00"), Bytes("A7"));
    BootloaderSession s(memory, OnPort(p), clk);
    EXPECT_EQ(MessageOf([&] { s.GetRevision(); }), Timeout);
    // The A7 arrives at once and uses no time, so the clock shows exactly one full wait.
    EXPECT_EQ(clk.NowMs(), ReceiveTimeout);
}

TEST_F(QueryTest, AFailureWhileReceivingPassesThroughAfterCleanUp)
{
    // The port's own failure keeps its code: a vanished device is no time-out.
    port.Then(Bytes("A5 02"), Bytes("A8 04 1E 95 0F AA"));
    // A valid record is scripted as well, so the test also shows that the read error wins over
    // data that could have been read.
    port.SetReadError(SerialErrc::HangUp);
    EXPECT_EQ(SerialErrorOf([&] { session.GetSignature(); }), make_error_code(SerialErrc::HangUp));
    EXPECT_EQ(Trace(port), "b b D r250 P D");

    FakeClock clk;
    FakeSerialPort p(clk);
    // An exception that does not come from the port takes the same way out: cleaned up, then
    // passed on unchanged.
    p.SetReadHook([] { throw std::bad_alloc(); });
    BootloaderSession s(memory, OnPort(p), clk);
    EXPECT_THROW(s.GetSignature(), std::bad_alloc);
    EXPECT_EQ(Trace(p), "b b D r250 P D");
}

TEST_F(QueryTest, SendFailurePassesThroughAsThePortsErrorAfterCleanUp)
{
    port.SetWriteError(SerialErrc::HangUp);
    // Drops the calls recorded so far, so that the trace below holds this query alone.
    port.ClearCalls();
    EXPECT_THROW(session.GetRevision(), SerialError);
    EXPECT_EQ(Trace(port), "b P D");
}

TEST_F(QueryTest, OneWireEchoIsReadAwayBeforeTheFrame)
{
    port.SetEcho(true);
    BootloaderSessionTestAccess::SetWire(session, WireMode::OneWire);
    port.Then(Bytes("A5 03"), Bytes("A8 04 00 78 00 AA"));
    EXPECT_EQ(session.GetFlashSize(), 30720);
    // After the two echo bytes come six reads, one for each byte of the reply: A8, the length,
    // three data bytes and AA.
    EXPECT_EQ(Trace(port), "b b D e2 D r250 r250 r250 r250 r250 r250 P D");
}

TEST_F(QueryTest, InvertedLine)
{
    Configure([&](SessionSettings& s) { s.InvertCom = true; });
    // Every byte is the complement of the plain exchange: A5 02 answered by A8 04 1E 95 0F AA. The
    // result is the same text as on a normal line.
    port.Then(Bytes("5A FD"), Bytes("57 FB E1 6A F0 55"));
    EXPECT_EQ(session.GetSignature(), "1E 95 0F");
}

} // namespace
} // namespace quarzel::test
