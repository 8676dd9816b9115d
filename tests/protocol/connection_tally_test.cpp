/*
 * Replays scripted connection attempts into a ConnectionTally and checks the verdict it draws from
 * them. Each attempt is opened with the bytes sent, then the bytes heard are noted one at a time,
 * so that each can be compared with the sent byte at the same place. Busy and acknowledged are
 * noted after the attempts, and the verdict is read last. A second test looks at the counters
 * behind the verdict.
 */
#include "protocol/connection_tally.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarzel
{
namespace
{

std::string Frame(const std::string& password = "Kivo")
{
    return "\x0D" + password + "\xFF";
}

std::string Complement(const std::string& bytes)
{
    std::string out;
    for (char c : bytes)
        out.push_back(static_cast<char>(~static_cast<unsigned char>(c)));
    return out;
}

struct Attempt
{
    std::string sent;
    std::string heard;
};

struct Case
{
    const char* name;
    std::vector<Attempt> attempts;
    bool busy;
    bool acknowledged;
    ConnectionHint expected;
};

TEST(ConnectionTally, ClassifiesWhatWasHeard)
{
    const std::string f = Frame();
    // None of these equals the frame byte at its place (0D 4B 69) or that byte's complement (F2 B4
    // 96), so all three count as neither.
    const std::string noise = "\x3C\xC3\x18";
    // Noise in two of four attempts is Steady, while one attempt in three or in five is Sporadic.
    // In the text rows the K of OK falls on the K of the frame, and that one match must not turn
    // the verdict into an echo. The NoSync row sets both flags, so an acknowledgement outranks
    // busy.
    const Case cases[] = {
        {"nothing", {{f, ""}, {f, ""}, {f, ""}}, false, false, ConnectionHint::Silent},
        {"own echo every attempt", {{f, f}, {f, f}, {f, f}}, false, false, ConnectionHint::EchoOnly},
        {"echo cut short", {{f, f.substr(0, 2)}, {f, ""}}, false, false, ConnectionHint::EchoOnly},
        {"complement every attempt",
         {{f, Complement(f)}, {f, Complement(f)}},
         false,
         false,
         ConnectionHint::Complement},
        {"complement with a stray byte",
         {{f, Complement(f) + "\x42"}, {f, Complement(f)}},
         false,
         false,
         ConnectionHint::Complement},
        {"text in every attempt",
         {{f, "OK\r\n"}, {f, "OK\r\n"}, {f, "OK\r\n"}},
         false,
         false,
         ConnectionHint::Steady},
        {"noise in half the attempts",
         {{f, noise}, {f, ""}, {f, noise}, {f, ""}},
         false,
         false,
         ConnectionHint::Steady},
        {"one stray byte in many attempts",
         {{f, ""}, {f, "\x55"}, {f, ""}, {f, ""}, {f, ""}},
         false,
         false,
         ConnectionHint::Sporadic},
        {"echo then chatter each attempt",
         {{f, f + "OK"}, {f, f + "OK"}},
         false,
         false,
         ConnectionHint::Steady},
        // A byte of the frame out of place is not an echo.
        {"frame bytes out of order", {{f, "voKi"}, {f, ""}, {f, ""}}, false, false, ConnectionHint::Sporadic},
        {"busy beats everything heard", {{f, f}, {f, noise}}, true, false, ConnectionHint::Busy},
        {"acknowledged but no synchronisation", {{f, ""}}, true, true, ConnectionHint::NoSync},
        {"key echoed before the frame",
         {{"KEY" + f, "KEY" + f}, {f, f}},
         false,
         false,
         ConnectionHint::EchoOnly},
    };
    for (const Case& c : cases)
    {
        ConnectionTally tally;
        for (const Attempt& a : c.attempts)
        {
            tally.BeginAttempt(a.sent);
            // The cast keeps bytes from 80 up, such as the closing FF, from arriving as negative
            // values where char is signed.
            for (char b : a.heard)
                tally.NoteReceived(static_cast<std::uint8_t>(b));
        }
        if (c.busy)
            tally.NoteBusy();
        if (c.acknowledged)
            tally.NoteAcknowledged();
        EXPECT_EQ(ConnectionHintName(tally.Verdict()), ConnectionHintName(c.expected)) << c.name;
    }
}

// The third place holds 'i', 69, whose complement is 96. The fourth holds 'v', 76, whose
// complement is 89, so 00 matches neither.
TEST(ConnectionTally, CountsEchoAndComplementByPosition)
{
    ConnectionTally tally;
    tally.BeginAttempt(Frame());
    // echo, echo, complement of 'i', then a byte that is neither.
    for (int b : {0x0D, int{'K'}, ~int{'i'} & 0xFF, 0x00})
        tally.NoteReceived(static_cast<std::uint8_t>(b));
    EXPECT_EQ(tally.EchoBytes(), 2);
    EXPECT_EQ(tally.ComplementBytes(), 1);
    EXPECT_EQ(tally.OtherBytes(), 1);
    EXPECT_EQ(tally.Attempts(), 1);
}

} // namespace
} // namespace quarzel
