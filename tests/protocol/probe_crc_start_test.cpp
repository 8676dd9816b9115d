/*
 * Runs the session's two feature probes, its CRC check and StartFirmware against a port with
 * scripted answers and a virtual clock. Each test scripts what the device replies to given bytes,
 * makes the call, then compares the result with the bytes written, the time used or the trace of
 * port calls. The traces end in the same clean-up, P D, whether the call succeeds, is refused or
 * throws.
 */
#include "session_fixture.h"

#include <ostream>

#include "platform/serial_error.h"

namespace quarzel::test
{
namespace
{

struct ProbeCase
{
    const char* name;
    const char* toCommand; // hex; answer to $A5 code
    const char* toEnd;     // hex; answer to $A5 $80
    bool result;
    const char* written;
    std::int64_t ms; // virtual time the probe takes
};

// GoogleTest finds this by argument-dependent lookup and prints the name on a failure; without it
// the parameter would be dumped as raw bytes. It has to stay in the namespace of the struct.
void PrintTo(const ProbeCase& c, std::ostream* os)
{
    *os << c.name;
}

class Probes : public SessionTest, public ::testing::WithParamInterface<ProbeCase>
{
};

TEST_P(Probes, ResultAndWire)
{
    const ProbeCase& c = GetParam();
    // One table serves both probes, as they differ only in the command code.
    for (bool crcProbe : {true, false})
    {
        FakeClock clk;
        FakeSerialPort p(clk);
        const std::uint8_t code = crcProbe ? CmdCheckCRC : CmdVerify;
        p.Then(std::string{static_cast<char>(0xA5), static_cast<char>(code)}, Bytes(c.toCommand));
        p.Then(Bytes("A5 80"), Bytes(c.toEnd));
        BootloaderSession s(memory, OnPort(p), clk);
        EXPECT_EQ(crcProbe ? s.CRCSupported() : s.VerifySupported(), c.result) << c.name;
        std::string written = c.written;
        // Index 4 is the second digit of the command code: "A5 06" becomes "A5 07" for the verify
        // probe.
        written[4] = crcProbe ? '6' : '7';
        EXPECT_EQ(Hex(p.Written()), written) << c.name;
        EXPECT_EQ(clk.NowMs(), c.ms) << c.name;
        const std::string trace = Trace(p);
        EXPECT_EQ(trace.substr(trace.size() - 4), " P D");
    }
}

// Only A7 ends the probe at once, with no A5 80 sent. After any other reply, or silence, the end
// marker goes out and its answer decides: AA or AB means supported, A9 or silence does not. An AA
// that comes already after the command does not count. Each silent wait costs 250 ms, so silence
// throughout takes 500.
INSTANTIATE_TEST_SUITE_P(
    Table, Probes,
    ::testing::Values(ProbeCase{"refused", "A7", "", false, "A5 06", 0},
                      ProbeCase{"other_byte_then_ok", "00", "AA", true, "A5 06 A5 80", 0},
                      ProbeCase{"silent_then_fail", "", "AB", true, "A5 06 A5 80", 250},
                      ProbeCase{"silent_throughout", "", "", false, "A5 06 A5 80", 500},
                      ProbeCase{"ok_too_early", "AA", "", false, "A5 06 A5 80", 250},
                      ProbeCase{"wrong_end_answer", "00", "A9", false, "A5 06 A5 80", 0}),
    [](const auto& info) { return std::string(info.param.name); });

class ProbeCrcStartTest : public SessionTest
{
};

TEST_F(ProbeCrcStartTest, ProbeLetsPortFailuresThroughAfterCleanUp)
{
    struct Case
    {
        const char* name;
        bool reading;
        const char* trace;
    };
    // With a read error both command bytes go out and the wait fails; with a write error the first
    // byte already fails, so the trace holds one b and no read.
    for (const Case& c : {Case{"read", true, "b b D r250 P D"}, Case{"write", false, "b P D"}})
    {
        FakeClock clk;
        FakeSerialPort p(clk);
        if (c.reading)
            p.SetReadError(SerialErrc::HangUp);
        else
            p.SetWriteError(SerialErrc::HangUp);
        BootloaderSession s(memory, OnPort(p), clk);
        EXPECT_EQ(SerialErrorOf([&] { s.VerifySupported(); }), make_error_code(SerialErrc::HangUp)) << c.name;
        EXPECT_EQ(Trace(p), c.trace) << c.name;
    }
}

// On one wire the two bytes just sent come back, and e2 takes them off before r250 waits for the
// device. Were they left in place, the probe would take its own A5 for the answer.
TEST_F(ProbeCrcStartTest, OneWireReadsTwoEchoBytesPerCommand)
{
    BootloaderSessionTestAccess::SetWire(session, WireMode::OneWire);
    port.SetEcho(true);
    port.Then(Bytes("A5 06"), Bytes("00"));
    port.Then(Bytes("A5 80"), Bytes("AA"));
    EXPECT_TRUE(session.CRCSupported());
    EXPECT_EQ(Trace(port), "b b D e2 D r250 b b D e2 D r250 P D");
}

struct CrcCase
{
    const char* name;
    const char* answer;
    int result; // 1 true, 0 false, -1 exception
    std::string error;
};

void PrintTo(const CrcCase& c, std::ostream* os)
{
    *os << c.name;
}

class CrcChecks : public SessionTest, public ::testing::WithParamInterface<CrcCase>
{
};

TEST_P(CrcChecks, RightAfterReset)
{
    const CrcCase& c = GetParam();
    // A leftover value that ResetCRC must clear: the CRC of A5 06 counted from 0 is 52FB, sent low
    // byte first as FB 52. From 1234 other bytes would go out and the script would not match.
    BootloaderSessionTestAccess::SetCrc(session, 0x1234);
    session.ResetCRC();
    port.Then(Bytes("A5 06 FB 52"), Bytes(c.answer));
    if (c.result >= 0)
        EXPECT_EQ(session.CheckCRC(), c.result == 1);
    else
        EXPECT_EQ(MessageOf([&] { session.CheckCRC(); }), c.error);
    EXPECT_EQ(Hex(port.Written()), "A5 06 FB 52");
    // Holds after a match, a mismatch and an exception alike, so a failed check leaves nothing
    // behind for the next one.
    EXPECT_EQ(session.Crc(), 0);
    const std::string trace = Trace(port);
    EXPECT_EQ(trace.substr(0, 9), "b b w2 D ");
    EXPECT_EQ(trace.substr(trace.size() - 4), " P D");
}

INSTANTIATE_TEST_SUITE_P(Table, CrcChecks,
                         ::testing::Values(CrcCase{"match", "AA", 1, ""}, CrcCase{"mismatch", "AB", 0, ""},
                                           CrcCase{"unknown", "A7", -1, NoAck},
                                           CrcCase{"silent", "", -1, Timeout}),
                         [](const auto& info) { return std::string(info.param.name); });

// The CRC follows the command raw, even when one of its bytes equals the escape byte.
TEST_F(ProbeCrcStartTest, CrcBytesAreNeverEscaped)
{
    // Find a running CRC that becomes $xxA5 once $A5 $06 are folded in.
    std::uint16_t start = 0;
    // The counter is wider than 16 bits because a 16-bit one would wrap at FFFF and never end the
    // loop. Folding in two fixed bytes maps start values one to one, so a fitting candidate
    // exists.
    for (std::uint32_t candidate = 0; candidate <= 0xFFFF; ++candidate)
    {
        // This session sends nothing; it only works out the CRC for one candidate.
        BootloaderSession probe(memory, {}, clock);
        BootloaderSessionTestAccess::SetCrc(probe, static_cast<std::uint16_t>(candidate));
        BootloaderSessionTestAccess::UpdateCRC(probe, 0xA5);
        BootloaderSessionTestAccess::UpdateCRC(probe, 0x06);
        if ((probe.Crc() & 0xFF) == 0xA5)
        {
            start = static_cast<std::uint16_t>(candidate);
            break;
        }
    }
    BootloaderSessionTestAccess::SetCrc(session, start);
    port.Then(Bytes("A5 06"), Bytes("AA"));
    EXPECT_TRUE(session.CheckCRC());
    const std::string written = port.Written();
    // An escaped A5 would make this five bytes. The low byte goes first, which is why it is looked
    // for at index 2.
    ASSERT_EQ(written.size(), 4u);
    EXPECT_EQ(static_cast<std::uint8_t>(written[2]), 0xA5);
    EXPECT_EQ(session.Crc(), 0);
}

// The second check sends the same FB 52 as the first, which is only right if the first one, with
// its own command and CRC bytes, left the running CRC at 0.
TEST_F(ProbeCrcStartTest, SecondCheckCoversExactlyTheBytesSentAfterTheFirst)
{
    port.Then(Bytes("A5 06 FB 52"), Bytes("AA"));
    EXPECT_TRUE(session.CheckCRC());
    port.Then(Bytes("A5 06 FB 52"), Bytes("AB"));
    EXPECT_FALSE(session.CheckCRC());
    EXPECT_EQ(Hex(port.Written()), "A5 06 FB 52 A5 06 FB 52");
}

TEST_F(ProbeCrcStartTest, CrcCheckOnOneWireAndInverted)
{
    Configure([&](SessionSettings& s) { s.InvertCom = true; });
    BootloaderSessionTestAccess::SetWire(session, WireMode::OneWire);
    port.SetEcho(true);
    // Each byte is the complement of the plain exchange: A5 06 FB 52 and the answer AA. The CRC is
    // therefore taken over the plain bytes and inverted only on the way out. All four bytes sent
    // come back as echo, hence e4.
    port.Then(Bytes("5A F9 04 AD"), Bytes("55"));
    EXPECT_TRUE(session.CheckCRC());
    EXPECT_EQ(Trace(port), "b b w2 D e4 D r250 P D");
}

TEST_F(ProbeCrcStartTest, CrcCheckLetsAPortFailureThrough)
{
    port.SetReadError(SerialErrc::HangUp);
    EXPECT_EQ(SerialErrorOf([&] { session.CheckCRC(); }), make_error_code(SerialErrc::HangUp));
    EXPECT_EQ(Trace(port), "b b w2 D r250 P D");
}

TEST_F(ProbeCrcStartTest, StartFirmware)
{
    struct Case
    {
        const char* answer;
        bool result;
        std::int64_t ms;
    };
    // Only A7 counts as a refusal. Silence is a success here, reached after the full 250 ms, and
    // any other byte in the table is a success at once.
    for (const Case& c :
         {Case{"", true, 250}, Case{"A7", false, 0}, Case{"AA", true, 0}, Case{"00", true, 0}})
    {
        FakeClock clk;
        FakeSerialPort p(clk);
        p.Then(Bytes("A5 05"), Bytes(c.answer));
        BootloaderSession s(memory, OnPort(p), clk);
        EXPECT_EQ(s.StartFirmware(), c.result) << c.answer;
        EXPECT_EQ(Hex(p.Written()), "A5 05");
        EXPECT_EQ(clk.NowMs(), c.ms) << c.answer;
        EXPECT_EQ(Trace(p), "b b D r250 P D");
    }
}

// Silence means success for this call, so a lost port must surface as an error and not pass for a
// started firmware.
TEST_F(ProbeCrcStartTest, StartFirmwareLetsAPortFailureThrough)
{
    port.SetReadError(SerialErrc::HangUp);
    EXPECT_EQ(SerialErrorOf([&] { session.StartFirmware(); }), make_error_code(SerialErrc::HangUp));
    EXPECT_EQ(Trace(port), "b b D r250 P D");
}

} // namespace
} // namespace quarzel::test
