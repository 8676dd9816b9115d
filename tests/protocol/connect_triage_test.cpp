// What Connect heard decides the class of the hint the update run adds to a failure; the failure
// messages themselves stay as they are.
#include "session_fixture.h"

#include <functional>

namespace quarzel::test
{
namespace
{

// These are the bytes the acknowledged case waits for: 0D, the four letters and FF, six in all. If
// Connect framed its password in another way, that script would not match and the case would no
// longer reach the synchronisation step.
const std::string Frame = Bytes("0D") + "Kivo" + Bytes("FF");
const std::string BusyMessage =
    "Zeitüberschreitung\r\nVerbindungsaufbau durch laufende Kommunikation blockiert";
const std::string SyncTimeout = "Zeitüberschreitung nach Verbindungsaufbau, Synchronisation fehlgeschlagen";

// Flips every bit of each byte, so 0D becomes F2. The inner cast keeps a negative char from being
// sign-extended, and the outer one drops the high bits that ~ sets after promotion to int.
std::string Complement(const std::string& bytes)
{
    std::string out;
    for (char c : bytes)
        out.push_back(static_cast<char>(~static_cast<unsigned char>(c)));
    return out;
}

class ConnectTriageTest : public SessionTest
{
};

TEST_F(ConnectTriageTest, FailureKeepsItsMessageAndNamesWhatWasHeard)
{
    struct Case
    {
        const char* name;
        std::function<void(FakeSerialPort&)> line;
        std::string message;
        ConnectionHint hint;
    };
    // Five rows share the message Timeout and differ only in the hint, so a hint that leaked into
    // the text would show up here.
    const Case cases[] = {
        {"silent device", [](FakeSerialPort&) {}, Timeout, ConnectionHint::Silent},
        {"one-wire line, no bootloader", [](FakeSerialPort& p) { p.SetEcho(true); }, Timeout,
         ConnectionHint::EchoOnly},
        {"one-wire line that inverts",
         [](FakeSerialPort& p)
         { p.SetResponder([](const std::string& written, int&) { return Complement(written); }); },
         Timeout, ConnectionHint::Complement},
        {"application printing a status line",
         [](FakeSerialPort& p)
         {
             // Queued before Connect runs, at virtual times 5, 25 and so on up to 2985 ms, so that
             // text keeps arriving while the attempts go on.
             for (int t = 5; t < 3000; t += 20)
                 p.Feed("OK\r\n", t);
         },
         Timeout, ConnectionHint::Steady},
        {"one stray byte", [](FakeSerialPort& p) { p.Feed(Bytes("55"), 30); }, Timeout,
         ConnectionHint::Sporadic},
        {"continuous noise", [](FakeSerialPort& p) { p.SetNoise(0x55); }, BusyMessage, ConnectionHint::Busy},
        {"acknowledged, synchronisation unanswered",
         [](FakeSerialPort& p)
         {
             // The frame gets its acknowledgement, but the A5 that follows is answered with
             // nothing, which moves the failure from Timeout to SyncTimeout.
             p.Then(Frame, Bytes("A6"));
             p.Then(Bytes("A5"), "");
         },
         SyncTimeout, ConnectionHint::NoSync},
    };
    for (const Case& c : cases)
    {
        // Clock, port and session are new for each case, so queued bytes and elapsed time cannot
        // reach the next one.
        FakeClock caseClock;
        FakeSerialPort casePort(caseClock);
        BootloaderSession caseSession(memory, OnPort(casePort), caseClock);
        c.line(casePort);
        int tries = 9;
        const ProtocolError failure = FailureOf([&] { caseSession.Connect(tries, nullptr); });
        EXPECT_EQ(failure.what(), c.message) << c.name;
        EXPECT_EQ(ConnectionHintName(failure.Hint()), ConnectionHintName(c.hint)) << c.name;
    }
}

TEST_F(ConnectTriageTest, EchoAndComplementDoNotDependOnTheInversionSetting)
{
    // An echo returns the bytes as they went out, whatever their polarity; an inverting one-wire line
    // returns their complement either way.
    for (bool invert : {false, true})
    {
        // All four combinations run, yet the expected hint below depends on the line alone and not
        // on the setting.
        for (bool inverting : {false, true})
        {
            FakeClock caseClock;
            FakeSerialPort casePort(caseClock);
            SessionSettings settings = OnPort(casePort);
            settings.InvertCom = invert;
            BootloaderSession caseSession(memory, settings, caseClock);
            // The flag is captured by value because the port keeps the responder and calls it
            // later, during Connect.
            casePort.SetResponder([inverting](const std::string& written, int&)
                                  { return inverting ? Complement(written) : written; });
            int tries = 3;
            const ProtocolError failure = FailureOf([&] { caseSession.Connect(tries, nullptr); });
            EXPECT_EQ(failure.what(), Timeout);
            EXPECT_EQ(failure.Hint(), inverting ? ConnectionHint::Complement : ConnectionHint::EchoOnly)
                << "invert " << invert << ", inverting line " << inverting;
        }
    }
}

} // namespace
} // namespace quarzel::test
