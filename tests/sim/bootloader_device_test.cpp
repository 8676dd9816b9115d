/*
 * Drives the simulated bootloader device one byte at a time and compares its replies, then checks
 * the line pacer's timing. Feed passes input to the device and gathers the replies, while Connect
 * takes a fresh device through password and sync so that commands are accepted. A device keeps its
 * state, flash image and running CRC between calls, so the steps within a test depend on their
 * order. Options are set before the device is built from them.
 */
#include "sim/bootloader_device.h"
#include "sim/line_pacer.h"

#include "protocol/frame_codec.h"
#include "protocol/protocol_constants.h"

#include <gtest/gtest.h>

namespace quarzel::sim
{
namespace
{

// Takes int so that expressions such as crc >> 8 fit in a braced list without a narrowing error;
// the cast then keeps the low eight bits.
std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

// Feeds bytes at a fixed time and collects everything the device says.
struct Fed
{
    std::string bytes;
    int delayMs = 0;
    bool hangUp = false;
    bool started = false;
};

// Every byte arrives at the same nowMs. Reply bytes are joined, the delay is the longest one
// rather than the sum, and the flags stay set once seen. To learn which part of the input caused a
// reply, feed the parts separately.
Fed Feed(BootloaderDevice& device, const std::string& input, std::int64_t nowMs = 0)
{
    Fed fed;
    for (char c : input)
    {
        DeviceReply reply = device.Receive(static_cast<std::uint8_t>(c), nowMs);
        fed.bytes += reply.Bytes;
        fed.delayMs = std::max(fed.delayMs, reply.DelayMs);
        fed.hangUp = fed.hangUp || reply.HangUp;
        fed.started = fed.started || reply.Started;
    }
    return fed;
}

// Mirrors the sender's escaping: 0x13 becomes A5 93 and 0xA5 becomes A5 25, the sum wrapping at
// eight bits.
std::string Escape(const std::string& data)
{
    std::string out;
    for (unsigned char c : data)
    {
        if (c == 0x13 || c == 0xA5)
            out += Bytes({0xA5, (c + 0x80) & 0xFF});
        else
            out.push_back(static_cast<char>(c));
    }
    return out;
}

class Device : public ::testing::Test
{
  protected:
    // A failed ASSERT leaves only this helper, not the calling test, so one failed connection can
    // bring further failures after it.
    void Connect(BootloaderDevice& device)
    {
        ASSERT_EQ(Feed(device, Bytes({0x0D}) + "Kivo" + Bytes({0xFF})).bytes, Bytes({0xA6}));
        ASSERT_EQ(Feed(device, Bytes({0xA5})).bytes, Bytes({0xAA}));
    }
    DeviceOptions options;
};

TEST_F(Device, PasswordSyncAndQueries)
{
    options.BufferSize = 0x0180;
    options.FlashSize = 0x03F000;
    BootloaderDevice device(options);
    EXPECT_EQ(Feed(device, Bytes({0x0D}) + "Kiv" + Bytes({0xFF})).bytes, ""); // wrong password
    EXPECT_EQ(Feed(device, Bytes({0xA5})).bytes, "");                         // no sync before it
    Connect(device);
    // The length byte counts the data plus the closing AA: two version bytes give 3, three
    // signature bytes give 4. Numbers come high byte first, so the buffer size 0x0180 reads 01 80.
    // An unknown command, or an end marker outside a transfer, is answered with A7.
    EXPECT_EQ(Feed(device, Bytes({0xA5, 0x00})).bytes, Bytes({0xA8, 3, 2, 1, 0xAA}));
    EXPECT_EQ(Feed(device, Bytes({0xA5, 0x01})).bytes, Bytes({0xA8, 3, 0x01, 0x80, 0xAA}));
    EXPECT_EQ(Feed(device, Bytes({0xA5, 0x02})).bytes, Bytes({0xA8, 4, 0x1E, 0x95, 0x0F, 0xAA}));
    EXPECT_EQ(Feed(device, Bytes({0xA5, 0x03})).bytes, Bytes({0xA8, 4, 0x03, 0xF0, 0x00, 0xAA}));
    EXPECT_EQ(Feed(device, Bytes({0xA5, 0x33})).bytes, Bytes({0xA7}));
    EXPECT_EQ(Feed(device, Bytes({0xA5, 0x80})).bytes, Bytes({0xA7}));
}

TEST_F(Device, ProgramsBlocksWithEscapesAndVerifies)
{
    options.BufferSize = 4;
    options.PageWriteMs = 7;
    BootloaderDevice device(options);
    Connect(device);
    const std::string image = Bytes({0x13, 0xA5, 0x00, 0xFF, 0x80, 0xA5, 0x13, 0x42, 0x11, 0xAA});

    EXPECT_EQ(Feed(device, Bytes({0xA5, 0x04})).bytes, "");
    // The device counts a block after unescaping. These four image bytes, 13 A5 00 FF, take six on
    // the line, and the acknowledgement comes once the fourth is complete, delayed by the page
    // write time.
    Fed first = Feed(device, Escape(image.substr(0, 4)));
    EXPECT_EQ(first.bytes, Bytes({0xA9}));
    EXPECT_EQ(first.delayMs, 7);
    EXPECT_EQ(Feed(device, Escape(image.substr(4, 4))).bytes, Bytes({0xA9}));
    EXPECT_EQ(Feed(device, Escape(image.substr(8))).bytes, ""); // short block: no acknowledgement
    EXPECT_EQ(Feed(device, Bytes({0xA5, 0x80})).bytes, Bytes({0xAA}));
    EXPECT_EQ(device.FlashImage(), image);

    EXPECT_EQ(Feed(device, Bytes({0xA5, 0x07}) + Escape(image) + Bytes({0xA5, 0x80})).bytes, Bytes({0xAA}));
    std::string changed = image;
    changed[3] = 0x01;
    EXPECT_EQ(Feed(device, Bytes({0xA5, 0x07}) + Escape(changed) + Bytes({0xA5, 0x80})).bytes, Bytes({0xAB}));
    // An empty verify is the probe: it succeeds.
    EXPECT_EQ(Feed(device, Bytes({0xA5, 0x07, 0xA5, 0x80})).bytes, Bytes({0xAA}));
}

TEST_F(Device, TransfersBeyondTheFlashFail)
{
    options.FlashSize = 6;
    options.BufferSize = 4;
    BootloaderDevice device(options);
    Connect(device);
    // The second block crosses the end of the 6-byte flash. It is still acknowledged and its first
    // two bytes are stored; the failure shows only in the verdict at the end marker. The verify
    // below fails too, although its first six bytes match.
    EXPECT_EQ(Feed(device, Bytes({0xA5, 0x04}) + "abcd" + "efgh").bytes, Bytes({0xA9, 0xA9}));
    EXPECT_EQ(Feed(device, Bytes({0xA5, 0x80})).bytes, Bytes({0xAB}));
    EXPECT_EQ(device.FlashImage(), "abcdef");
    EXPECT_EQ(Feed(device, Bytes({0xA5, 0x07}) + "abcdefg" + Bytes({0xA5, 0x80})).bytes, Bytes({0xAB}));
}

TEST_F(Device, CrcCheckCountsEverythingSinceTheLastCheck)
{
    BootloaderDevice device(options);
    Connect(device);
    // The probe's end marker stands in for the CRC: a mismatch, after which both sides count from 0.
    EXPECT_EQ(Feed(device, Bytes({0xA5, 0x06, 0xA5, 0x80})).bytes, Bytes({0xAB}));
    EXPECT_EQ(device.Crc(), 0);

    // The query and the check command both count towards the CRC, which starts at 0 after the
    // probe. The check is fed without its CRC first, so that the value can be computed over
    // exactly these four bytes and then sent low byte first.
    std::string sent = Bytes({0xA5, 0x00, 0xA5, 0x06});
    Feed(device, sent);
    std::uint16_t crc = 0;
    for (char c : sent)
        crc = FrameCodec::UpdateCrc(crc, static_cast<std::uint8_t>(c));
    EXPECT_EQ(Feed(device, Bytes({crc & 0xFF, crc >> 8})).bytes, Bytes({0xAA}));
    EXPECT_EQ(device.Crc(), 0);
    // Right after a check: $A5 $06 and the CRC of those two bytes, low byte first.
    EXPECT_EQ(Feed(device, Bytes({0xA5, 0x06, 0xFB, 0x52})).bytes, Bytes({0xAA}));
}

TEST_F(Device, CrcOfTheCheckValue)
{
    // The test above takes its expected CRC from FrameCodec::UpdateCrc itself. This fixed result
    // for a known input, starting from 0, would reveal an error in that function.
    std::uint16_t crc = 0;
    for (char c : std::string("123456789"))
        crc = FrameCodec::UpdateCrc(crc, static_cast<std::uint8_t>(c));
    EXPECT_EQ(crc, 0xBB3D);
}

TEST_F(Device, OptionalCommandsAndStart)
{
    options.CrcSupported = false;
    options.VerifySupported = false;
    options.RefuseStart = true;
    BootloaderDevice refusing(options);
    Connect(refusing);
    EXPECT_EQ(Feed(refusing, Bytes({0xA5, 0x06})).bytes, Bytes({0xA7}));
    EXPECT_EQ(Feed(refusing, Bytes({0xA5, 0x07})).bytes, Bytes({0xA7}));
    EXPECT_EQ(Feed(refusing, Bytes({0xA5, 0x05})).bytes, Bytes({0xA7}));

    BootloaderDevice starting(DeviceOptions{});
    Connect(starting);
    Fed start = Feed(starting, Bytes({0xA5, 0x05}));
    EXPECT_TRUE(start.started);
    EXPECT_EQ(start.bytes, "");
    EXPECT_EQ(Feed(starting, Bytes({0xA5, 0x00})).bytes, ""); // the application does not answer
    // Closing the line brings the device back from the application to the bootloader; without it,
    // the connection below would get no answer.
    starting.LineClosed();                                    // switched off and on again
    Connect(starting);
}

TEST_F(Device, PowerOnDelayAndApplicationKey)
{
    options.PowerOnAfterMs = 500;
    options.AppKey = "GO";
    BootloaderDevice device(options);
    const std::string frame = Bytes({0x0D}) + "Kivo" + Bytes({0xFF});
    // At 499 ms the device is still without power, so the key in this input is lost as well, and
    // the frame at 500 ms meets a running application. At 600 ms the key is recognised behind a
    // stray x, and the frame right after it is answered.
    EXPECT_EQ(Feed(device, "GO" + frame, 499).bytes, "");
    EXPECT_EQ(Feed(device, frame, 500).bytes, ""); // powered, but the application runs
    EXPECT_EQ(Feed(device, "xG" + std::string("O") + frame, 600).bytes, Bytes({0xA6}));
}

struct BlockFault
{
    DeviceFault fault;
    std::string answer; // to block 2
    bool hangUp;
    BootloaderDevice::State after;
};

class DeviceBlockFaults : public ::testing::TestWithParam<BlockFault>
{
};

TEST_P(DeviceBlockFaults, StrikeAtTheGivenBlock)
{
    DeviceOptions options;
    options.BufferSize = 2;
    options.Fault = GetParam().fault;
    options.FaultBlock = 2;
    BootloaderDevice device(options);
    // Password frame and sync go in as one input with the replies ignored. With a buffer of 2, the
    // bytes 1 2 then form block 1, which must still be acknowledged, and 3 4 form block 2, where
    // the fault strikes.
    Feed(device, Bytes({0x0D}) + "Kivo" + Bytes({0xFF, 0xA5}));
    EXPECT_EQ(Feed(device, Bytes({0xA5, 0x04, 1, 2})).bytes, Bytes({0xA9}));
    Fed second = Feed(device, Bytes({3, 4}));
    EXPECT_EQ(second.bytes, GetParam().answer);
    // Whatever a fault answers, it must not begin with an acknowledgement, or the host would take
    // the block as written. For an empty answer, substr(0, 1) is simply empty.
    EXPECT_NE(second.bytes.substr(0, 1), Bytes({0xA9}));
    EXPECT_EQ(second.hangUp, GetParam().hangUp);
    EXPECT_EQ(device.CurrentState(), GetParam().after);
}

// Silence and hang-up leave the device dead, whereas a refusal or garbage drops the transfer and
// returns it to idle.
INSTANTIATE_TEST_SUITE_P(
    Faults, DeviceBlockFaults,
    ::testing::Values(BlockFault{DeviceFault::Silence, "", false, BootloaderDevice::State::Dead},
                      BlockFault{DeviceFault::Refuse, Bytes({0xAB}), false, BootloaderDevice::State::Idle},
                      BlockFault{DeviceFault::Garbage, Bytes({0x3C, 0xF0, 0x0F, 0x55, 0x00}), false,
                                 BootloaderDevice::State::Idle},
                      BlockFault{DeviceFault::HangUp, "", true, BootloaderDevice::State::Dead}));

TEST_F(Device, VerdictAndCrcFaults)
{
    options.Fault = DeviceFault::WrongVerdict;
    BootloaderDevice wrong(options);
    Connect(wrong);
    std::string verdict = Feed(wrong, Bytes({0xA5, 0x04, 1, 2, 0xA5, 0x80})).bytes;
    // The size must hold before verdict[0] is read. The value itself is left open: it just has to
    // be neither success nor failure.
    ASSERT_EQ(verdict.size(), 1u);
    EXPECT_NE(verdict[0], static_cast<char>(0xAA));
    EXPECT_NE(verdict[0], static_cast<char>(0xAB));

    options.Fault = DeviceFault::CrcMismatch;
    BootloaderDevice miscounting(options);
    Connect(miscounting);
    Feed(miscounting, Bytes({0xA5, 0x06, 0xA5, 0x80})); // probe: both sides at 0 afterwards
    EXPECT_EQ(Feed(miscounting, Bytes({0xA5, 0x06, 0xFB, 0x52})).bytes, Bytes({0xAA}));
    EXPECT_EQ(Feed(miscounting, Bytes({0xA5, 0x04, 1, 2, 0xA5, 0x80})).bytes, Bytes({0xAA}));
    // The fault spares the check right after the probe and shows in the one after a transfer. The
    // CRC sent here is correct for the eight bytes since the last check, the new A5 06 included,
    // and must still be answered with AB.
    std::uint16_t crc = 0;
    for (int b : {0xA5, 0x04, 1, 2, 0xA5, 0x80, 0xA5, 0x06})
        crc = FrameCodec::UpdateCrc(crc, static_cast<std::uint8_t>(b));
    EXPECT_EQ(Feed(miscounting, Bytes({0xA5, 0x06, crc & 0xFF, crc >> 8})).bytes, Bytes({0xAB}));

    options.Fault = DeviceFault::Busy;
    BootloaderDevice busy(options);
    EXPECT_EQ(Feed(busy, Bytes({0x0D}) + "Kivo" + Bytes({0xFF})).bytes, "");
}

TEST(LinePacer, CharactersFollowEachOtherAtTheRate)
{
    // Ten bits per character at 10000 baud make 1000 microseconds, the unit of all times here. A
    // character starts when it is given or when the previous one ends, whichever is later: the one
    // at 5000 finds the line idle since 2000 and arrives at 6000.
    LinePacer pacer(10000); // 1 ms per character
    EXPECT_EQ(pacer.Arrival(0), 1000);
    EXPECT_EQ(pacer.Arrival(0), 2000); // queued behind the first
    EXPECT_EQ(pacer.Arrival(5000), 6000);
    EXPECT_EQ(pacer.Departure(100), 1100); // the other direction is independent
    // Without a rate, times pass through unchanged.
    LinePacer unpaced;
    EXPECT_FALSE(unpaced.Paced());
    EXPECT_EQ(unpaced.Arrival(42), 42);
}

} // namespace
} // namespace quarzel::sim
