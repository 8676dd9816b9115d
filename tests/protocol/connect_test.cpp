/*
 * Covers how a session gets hold of the bootloader: it sends password frames until the device
 * acknowledges one, works out from the echo whether the line has one or two wires, and then
 * synchronises. A scripted fake port plays the device and a fake clock supplies the time, so waits
 * are exact and cost nothing. Most tests script the answers, call Connect and then compare its
 * result, the attempt count it writes back and the recorded port calls.
 */
#include "session_fixture.h"

#include <ostream>

#include "platform/run_interruption.h"
#include "platform/serial_error.h"
#include "tests/support/checkpoint_stop_token.h"

#include <algorithm>
#include <stdexcept>

namespace quarzel::test
{
namespace
{

// The default password between its prefix 0D and its suffix FF, as it stands on a line without
// inversion.
const std::string Frame = Bytes("0D") + "Kivo" + Bytes("FF");
const std::string Busy = "Zeitüberschreitung\r\nVerbindungsaufbau durch laufende Kommunikation blockiert";
const std::string SyncTimeout = "Zeitüberschreitung nach Verbindungsaufbau, Synchronisation fehlgeschlagen";

class ConnectTest : public SessionTest
{
  protected:
    // The device stays silent for `silent` password frames, acknowledges the next one and then
    // answers the synchronisation byte.
    void AckFrame(int silent, const std::string& frame = Frame, const std::string& ack = Bytes("A6"),
                  const std::string& sync = Bytes("AA"), const std::string& prefix = Bytes("A5"))
    {
        // Each of these steps consumes one frame without an answer, so AckFrame(3) is acknowledged
        // in attempt 3, the fourth frame sent.
        for (int i = 0; i < silent; ++i)
            port.Then(frame, "");
        port.Then(frame, ack);
        port.Then(prefix, sync);
    }

    // Counts the default frame only; with another password or an inverted line it would find
    // nothing.
    int CountFrames() const
    {
        int frames = 0;
        const std::string written = port.Written();
        for (std::size_t pos = written.find(Frame); pos != std::string::npos;
             pos = written.find(Frame, pos + 1))
            ++frames;
        return frames;
    }

    ProgressRecord progress;
};

TEST_F(ConnectTest, PasswordCheckedAtConstruction)
{
    struct Case
    {
        std::string password;
        std::string error;
    };
    // Only A6 and AA are refused. They are the bytes Connect waits for, so on a one-wire line
    // their echo could pass for the device's answer.
    const Case cases[] = {
        {"", "Ungültiges Passwort, kein Inhalt!"},
        {"ab" + Bytes("A6"), "Ungültiges Passwort, es dürfen keine Protokollzeichen im Passwort vorkommen!"},
        {Bytes("AA") + "ab", "Ungültiges Passwort, es dürfen keine Protokollzeichen im Passwort vorkommen!"},
        {"Kivo", ""},
        // Every other byte, the command prefix included: the password goes out before any command.
        {Bytes("A5 0D FF 00 A7 A8 A9 AB") + "x", ""},
    };
    for (const Case& c : cases)
    {
        // No value means that the password is acceptable; it is mapped to the empty text to fit
        // the table. The constructor must then agree with this verdict.
        EXPECT_EQ(BootloaderSession::PasswordProblem(c.password).value_or(""), c.error) << Hex(c.password);
        SessionSettings settings;
        settings.Password = c.password;
        if (c.error.empty())
        {
            const BootloaderSession s(memory, settings, clock);
            EXPECT_EQ(s.GetPassword(), c.password);
        }
        else
        {
            EXPECT_EQ(MessageOf([&] { const BootloaderSession s(memory, settings, clock); }), c.error)
                << Hex(c.password);
        }
    }
}

TEST_F(ConnectTest, EmptyPasswordSendsNothing)
{
    // The constructor would reject an empty password, so it is forced in afterwards to reach the
    // check in Connect itself.
    BootloaderSessionTestAccess::ForcePassword(session, "");
    int tries = 3;
    EXPECT_EQ(MessageOf([&] { session.Connect(tries, nullptr); }), "Ungültiges Passwort, kein Inhalt!");
    // The check comes before any port call, so not even a purge is recorded.
    EXPECT_EQ(port.Calls().size(), 0u);
}

// A stop requested while the device stays silent ends the attempts after the current one, as the
// run's interruption (not a time-out the run would report as a failure).
TEST_F(ConnectTest, StopRequestEndsTheAttemptsAfterTheCurrentOne)
{
    stop.RequestStop();
    int tries = 5;
    EXPECT_THROW(session.Connect(tries, progress.Report()), RunInterrupted);
    // The stop is looked at after an attempt, so one frame still goes out even though the request
    // came before Connect.
    EXPECT_EQ(CountFrames(), 1);
    EXPECT_EQ(session.Wire(), WireMode::Unknown);
}

// triesIn is the highest attempt number, counted from 0, so up to triesIn + 1 attempts are made.
// triesOut is the number really made: with a limit of 5 and an answer in attempt 5 it is 6.
struct AttemptCase
{
    int triesIn;
    int ackAttempt; // -1: the device never answers
    int triesOut;
};

// GoogleTest finds this through the argument's type and uses it to print the parameter, so it has
// to stay in the namespace of AttemptCase.
void PrintTo(const AttemptCase& c, std::ostream* os)
{
    *os << "tries " << c.triesIn << ", ack in attempt " << c.ackAttempt;
}

class ConnectAttempts : public ConnectTest, public ::testing::WithParamInterface<AttemptCase>
{
};

TEST_P(ConnectAttempts, CountsAttemptsAndReportsThemInTries)
{
    const AttemptCase c = GetParam();
    if (c.ackAttempt >= 0)
        AckFrame(c.ackAttempt);
    int tries = c.triesIn;
    std::vector<int> positions;
    // The token runs this callback whenever the session checks for a stop, which records how far
    // the progress had come at that moment.
    const test::CheckpointStopToken stop([&] { positions.push_back(progress.Done); });
    // A session of its own is needed because the token is handed over at construction.
    BootloaderSession s(memory, OnPort(port), clock, &stop);

    if (c.ackAttempt >= 0)
    {
        EXPECT_EQ(s.Connect(tries, progress.Report()), WireMode::TwoWire);
        EXPECT_EQ(s.Wire(), WireMode::TwoWire);
        // Success fills the progress to the end, however early the answer came.
        EXPECT_EQ(progress.Done, c.triesIn);
        // One call per failed attempt and one at the end.
        EXPECT_EQ(positions.size(), static_cast<std::size_t>(c.ackAttempt + 1));
    }
    else
    {
        EXPECT_EQ(MessageOf([&] { s.Connect(tries, progress.Report()); }), Timeout);
        EXPECT_EQ(s.Wire(), WireMode::Unknown);
        // A quiet attempt: a 12 ms receive that yields nothing and a 12 ms quiet check.
        EXPECT_EQ(clock.NowMs(), 24 * c.triesOut);
        EXPECT_EQ(positions.size(), static_cast<std::size_t>(c.triesOut));
        // With a limit of 0 there is no position before the last attempt, and the index would be
        // -1.
        if (c.triesIn > 0)
        {
            // Progress counts up to triesIn although one more attempt is made, so it is already
            // full when the last one starts: with a limit of 5, the fifth check reads 5.
            EXPECT_EQ(positions[c.triesIn - 1], c.triesIn) << "full before the last attempt";
        }
    }
    // The argument goes in as the limit and comes back as the number of attempts made.
    EXPECT_EQ(tries, c.triesOut);
    EXPECT_EQ(CountFrames(), c.triesOut);
    EXPECT_EQ(progress.Total, c.triesIn);
}

// The corners of the count: a limit of 0 still makes one attempt, and {5, 5, 6} is answered in the
// very last attempt allowed.
INSTANTIATE_TEST_SUITE_P(Table, ConnectAttempts,
                         ::testing::Values(AttemptCase{0, -1, 1}, AttemptCase{0, 0, 1},
                                           AttemptCase{DefaultConnectTries, -1, 251},
                                           AttemptCase{DefaultConnectTries, 3, 4}, AttemptCase{5, 5, 6},
                                           AttemptCase{5, 0, 1}));

TEST_F(ConnectTest, SuccessfulExchangeOnTheWire)
{
    AckFrame(1);
    int tries = 10;
    EXPECT_EQ(session.Connect(tries, nullptr), WireMode::TwoWire);
    EXPECT_EQ(Hex(port.Written()), Hex(Frame + Frame + Bytes("A5")));
    // Frame as three writes: prefix, password in one write, suffix.
    const std::vector<std::string> expected = {Bytes("0D"), "Kivo", Bytes("FF")};
    const std::vector<std::string> writes = port.Writes();
    // Only the first three writes are compared; they belong to the unanswered attempt 0.
    EXPECT_EQ(std::vector<std::string>(writes.begin(), writes.begin() + 3), expected);
    // Attempt 0 quiet (receive, quiet check), attempt 1 hears $A6, sync after 100 ms.
    EXPECT_EQ(Trace(port), "P D b w4 b D r12 ? b w4 b D r12 ? P D b D r250 P D");
    // The synchronisation byte follows the purge after the attempts by SyncDelay.
    const auto& calls = port.Calls();
    // The trace ends in "b D r250 P D", so the synchronisation byte is the fifth call from the
    // end, and the purge before it lies two calls earlier.
    const std::size_t sync = calls.size() - 5;
    ASSERT_EQ(calls[sync].op, FakeSerialPort::Op::WriteByte);
    EXPECT_EQ(calls[sync].at - calls[sync - 2].at, SyncDelay);
    EXPECT_EQ(tries, 2);
}

TEST_F(ConnectTest, WireModeDetection)
{
    struct Case
    {
        bool echo;
        std::string answer;
        WireMode mode;
    };
    // The mode follows from whether the first password byte comes back before the acknowledgement.
    // In the first case the echo supplies it, in the last the device itself sends it.
    const Case cases[] = {
        {true, Bytes("A6"), WireMode::OneWire},
        {false, Bytes("A6"), WireMode::TwoWire},
        // The acknowledgement is found after noise too.
        {false, Bytes("01 02 A6 03"), WireMode::TwoWire},
        // A first password byte from the device also marks the line one-wire.
        {false, "K" + Bytes("A6"), WireMode::OneWire},
    };
    // Port, clock and session are new for each case, since a detected wire mode and unused script
    // steps would carry over.
    for (const Case& c : cases)
    {
        FakeClock clk;
        FakeSerialPort p(clk);
        p.SetEcho(c.echo);
        p.Then(Frame, c.answer);
        p.Then(Bytes("A5"), Bytes("AA"));
        BootloaderSession s(memory, OnPort(p), clk);
        // A limit of 0 is enough here because the very first frame is answered.
        int tries = 0;
        EXPECT_EQ(s.Connect(tries, nullptr), c.mode) << Hex(c.answer);
        EXPECT_EQ(s.Wire(), c.mode);
        EXPECT_EQ(tries, 1);
    }
}

TEST_F(ConnectTest, InvertedLineBothWays)
{
    Configure([&](SessionSettings& s) { s.InvertCom = true; });
    // The complement of 0D, "Kivo" and FF: 0D becomes F2, K (4B) becomes B4, and FF becomes 00.
    const std::string inverted = Bytes("F2 B4 96 89 90 00");
    // The device speaks inverted too: 59 stands for the acknowledgement A6, 55 for AA, and the
    // session's A5 goes out as 5A.
    AckFrame(0, inverted, Bytes("59"), Bytes("55"), Bytes("5A"));
    int tries = 0;
    EXPECT_EQ(session.Connect(tries, nullptr), WireMode::TwoWire);
    EXPECT_EQ(Hex(port.Written()), Hex(inverted + Bytes("5A")));
}

TEST_F(ConnectTest, FirmwareKeyModes)
{
    // The 00 inside the key checks that it is sent at its full length and not cut off like a C
    // string.
    const std::string key = Bytes("00 A5 FF") + "go";
    struct Case
    {
        FirmwareKeyMode mode;
        int tries;
        std::string expected;
        int keyWrites;
    };
    std::string everyTenth;
    // A limit of 20 gives attempts 0 to 20, that is 21 frames, and the key goes before attempts 0,
    // 10 and 20, which makes the three writes expected below.
    for (int a = 0; a <= 20; ++a)
        everyTenth += (a % 10 == 0 ? key : "") + Frame;
    std::string frames;
    for (int a = 0; a <= 20; ++a)
        frames += Frame;
    const Case cases[] = {
        {FirmwareKeyMode::None, 20, frames, 0},
        {FirmwareKeyMode::Once, 20, key + frames, 1},
        {FirmwareKeyMode::EveryTenth, 20, everyTenth, 3},
    };
    for (const Case& c : cases)
    {
        FakeClock clk;
        FakeSerialPort p(clk);
        SessionSettings settings = OnPort(p);
        settings.FirmwareKey = key;
        settings.KeyMode = c.mode;
        BootloaderSession s(memory, settings, clk);
        int tries = c.tries;
        EXPECT_EQ(MessageOf([&] { s.Connect(tries, nullptr); }), Timeout);
        EXPECT_EQ(Hex(p.Written()), Hex(c.expected)) << static_cast<int>(c.mode);
        // The key goes out in one write each time.
        const std::vector<std::string> writes = p.Writes();
        // Only a write equal to the whole key is counted, so a key sent in pieces would fail here.
        EXPECT_EQ(std::count(writes.begin(), writes.end(), key), c.keyWrites) << static_cast<int>(c.mode);
    }
}

TEST_F(ConnectTest, KeyEchoIsReadBackOnceTheLineIsKnownOneWire)
{
    const std::string key = "wake";
    Configure(
        [&](SessionSettings& s)
        {
            s.FirmwareKey = key;
            s.KeyMode = FirmwareKeyMode::EveryTenth;
        });
    // The echo returns the first password byte in attempt 0, which marks the line as one-wire even
    // though no acknowledgement ever comes.
    port.SetEcho(true);
    int tries = 10;
    EXPECT_EQ(MessageOf([&] { session.Connect(tries, nullptr); }), Timeout);
    // Attempt 0 does not know the wiring yet; attempt 10 does and reads the key's echo.
    int echoReads = 0;
    for (const auto& call : port.Calls())
        if (call.op == FakeSerialPort::Op::ReadBytes)
        {
            ++echoReads;
            // The length of "wake": exactly the key is read back, so nothing the device sends
            // after it is lost.
            EXPECT_EQ(call.arg, 4);
            EXPECT_EQ(call.extra, ReceiveTimeout);
            EXPECT_EQ(call.data, key);
        }
    EXPECT_EQ(echoReads, 1);
}

// The key sent once must have left the port before the purge that follows it.
TEST_F(ConnectTest, KeySentOnceLeavesBeforeThePurge)
{
    const std::string key = "enter-bootloader";
    Configure(
        [&](SessionSettings& s)
        {
            s.FirmwareKey = key;
            s.KeyMode = FirmwareKeyMode::Once;
        });
    // At a real line rate the key needs time to leave: 16 bytes of about ten bits each take some
    // 17 ms at 9600 baud. A purge within that time would discard the rest.
    port.SetLineRate(9600);
    AckFrame(0);
    int tries = 0;
    session.Connect(tries, nullptr);
    // Delivered is checked instead of Written because bytes can be written and still be purged
    // before they reach the device.
    EXPECT_EQ(port.Delivered().substr(0, key.size()), key);
    EXPECT_EQ(Trace(port).substr(0, 9), "w16 D P D");
}

TEST_F(ConnectTest, DtrPulseBeforeAnythingIsSent)
{
    Configure([&](SessionSettings& s) { s.ToggleDTR = true; });
    AckFrame(0);
    int tries = 0;
    session.Connect(tries, nullptr);
    std::vector<std::pair<int, std::int64_t>> dtr;
    for (const auto& call : port.Calls())
        if (call.op == FakeSerialPort::Op::SetDTR)
            dtr.emplace_back(call.arg, call.at);
    // DTR goes low, high and low again, 50 ms apart, and the trace below shows that the first
    // purge follows only after that.
    const std::vector<std::pair<int, std::int64_t>> expected = {{0, 0}, {1, 50}, {0, 100}};
    EXPECT_EQ(dtr, expected);
    EXPECT_EQ(Trace(port).substr(0, 12), "T0 T1 T0 P D");
}

TEST_F(ConnectTest, BusyLineFailsWithTheTwoLineMessage)
{
    // The noise never stops, so no attempt finds the line quiet and the failure is reported as a
    // busy line, not as a plain time-out.
    port.SetNoise(0x55);
    int tries = 2;
    EXPECT_EQ(MessageOf([&] { session.Connect(tries, nullptr); }), Busy);
    EXPECT_EQ(tries, 3);
    // Each attempt listens a little over 100 ms.
    EXPECT_GT(clock.NowMs(), 3 * ConnectListenTime);
    EXPECT_LT(clock.NowMs(), 3 * (ConnectListenTime + 5));
}

// One byte arrives per millisecond from 0 to 149, which keeps attempt 0 busy for its whole
// listening time. Later attempts find silence, but the final message must still name the traffic.
TEST_F(ConnectTest, BusyInOneAttemptIsRememberedWhenLaterAttemptsAreQuiet)
{
    // 150 ms of traffic at the start, then silence.
    for (int t = 0; t < 150; ++t)
        port.Feed(Bytes("55"), t);
    int tries = 4;
    EXPECT_EQ(MessageOf([&] { session.Connect(tries, nullptr); }), Busy);
}

TEST_F(ConnectTest, APortFailureWhileListeningEndsTheConnect)
{
    port.SetReadError(SerialErrc::HangUp);
    int tries = 2;
    EXPECT_EQ(SerialErrorOf([&] { session.Connect(tries, nullptr); }), make_error_code(SerialErrc::HangUp));
    // The caller's limit is left as it was, since the failure ends Connect before a count is
    // written back.
    EXPECT_EQ(tries, 2);
    // A lost port is not retried, although two more attempts were allowed.
    EXPECT_EQ(CountFrames(), 1);
    EXPECT_EQ(session.Wire(), WireMode::Unknown);
}

TEST_F(ConnectTest, SyncTimesOut)
{
    struct Case
    {
        std::string name;
        std::function<void(FakeSerialPort&)> script;
    };
    // None of these devices sends AA in time, though all of them acknowledge the password, so the
    // failure lies after the attempts.
    const Case cases[] = {
        {"silent", [](FakeSerialPort& p) { p.Then(Frame, Bytes("A6")); }},
        {"only other bytes",
         [](FakeSerialPort& p)
         {
             p.Then(Frame, Bytes("A6"));
             p.Then(Bytes("A5"), Bytes("01 02"));
         }},
        // $AA that comes only after the 3000 ms limit.
        {"late",
         [](FakeSerialPort& p)
         {
             p.Then(Frame, Bytes("A6"));
             p.Then(Bytes("A5"), Bytes("AA"), 3200);
         }},
    };
    for (const Case& c : cases)
    {
        FakeClock clk;
        FakeSerialPort p(clk);
        c.script(p);
        BootloaderSession s(memory, OnPort(p), clk);
        int tries = 5;
        EXPECT_EQ(MessageOf([&] { s.Connect(tries, nullptr); }), SyncTimeout) << c.name;
        // The wiring was learned from the acknowledgement and stays known although the
        // synchronisation failed.
        EXPECT_EQ(s.Wire(), WireMode::TwoWire) << c.name;
        // A failed synchronisation does not lead to further password attempts, even with four or
        // more still allowed.
        EXPECT_EQ(tries, 1);
        // The port is purged on this path too, so late bytes do not reach whatever is sent next.
        EXPECT_EQ(Trace(p).substr(Trace(p).size() - 3), "P D");
    }
}

TEST_F(ConnectTest, APortFailureDuringTheSyncWaitPassesThrough)
{
    // 4F is not the expected AA, so Connect goes on reading, which provides the second read that
    // the hook lets fail.
    AckFrame(0, Frame, Bytes("A6"), Bytes("4F"));
    int syncReads = 0;
    // The receive limit tells the reads apart: listening for the password's answer uses 12 ms, the
    // synchronisation ReceiveTimeout. Only the second of the latter throws.
    port.SetReadHook(
        [&]
        {
            const auto& call = port.Calls().back();
            if (call.op == FakeSerialPort::Op::ReadByte && call.arg == ReceiveTimeout && ++syncReads == 2)
                throw SerialError(SerialErrc::HangUp);
        });
    int tries = 0;
    EXPECT_EQ(SerialErrorOf([&] { session.Connect(tries, nullptr); }), make_error_code(SerialErrc::HangUp));
    EXPECT_EQ(syncReads, 2);
    EXPECT_EQ(session.Wire(), WireMode::TwoWire);
}

TEST_F(ConnectTest, OneWireSyncSkipsTheEcho)
{
    // The line also returns the synchronisation byte A5, which must not be taken for the device's
    // AA.
    port.SetEcho(true);
    AckFrame(0);
    int tries = 0;
    EXPECT_EQ(session.Connect(tries, nullptr), WireMode::OneWire);
}

// At 4800 baud a long password frame takes longer than the 12 ms listening window; the listening
// must start once the frame has left, or the answer is missed and another attempt is made.
TEST_F(ConnectTest, ListeningStartsWhenTheFrameHasLeft)
{
    const std::string password = "a-rather-long-password";
    Configure([&](SessionSettings& s) { s.Password = password; });
    // The frame has 24 bytes, about 240 bits on the line, and so takes roughly 50 ms at 4800 baud.
    port.SetLineRate(4800);
    const std::string frame = Bytes("0D") + password + Bytes("FF");
    port.Then(frame, Bytes("A6"));
    port.Then(Bytes("A5"), Bytes("AA"));
    int tries = 5;
    EXPECT_EQ(session.Connect(tries, nullptr), WireMode::TwoWire);
    // Five further attempts were allowed; needing only one proves that the first answer was heard.
    EXPECT_EQ(tries, 1);
    // The drain between the last frame byte and the receive is the step that keeps the 12 ms from
    // running out during transmission.
    EXPECT_EQ(Trace(port).substr(0, 17), "P D b w22 b D r12");
}

} // namespace
} // namespace quarzel::test
