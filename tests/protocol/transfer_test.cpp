/*
 * Runs program and verify transfers of a BootloaderSession against a scripted fake port and
 * compares what went over the line. A test fills the memory buffer, queues the device's answers
 * with port.Then in the order the session will need them, then starts the transfer. Afterwards it
 * reads the bytes from port.Written(), the order of port calls from Trace(port), and the outcome
 * from the result, the exception or CurrentAddress(). The queueing must come first, because the
 * transfer runs to its end within one call.
 */
#include "session_fixture.h"

#include <ostream>

#include "platform/serial_error.h"
#include "tests/support/checkpoint_stop_token.h"

namespace quarzel::test
{
namespace
{

const std::string Ack = Bytes("A9");
const std::string End = Bytes("A5 80");

class TransferTest : public SessionTest
{
  protected:
    // Takes the half-open range [from, to) straight from memory, without escaping. It matches the
    // bytes on the line only for images free of 13 and A5, which FillImage ensures: its default
    // values run from 0x20 to 0x5F.
    std::string Image(int from, int to) const
    {
        std::string bytes;
        for (int a = from; a < to; ++a)
            bytes.push_back(static_cast<char>(memory.GetByte(a)));
        return bytes;
    }

    ProgressRecord progress;
};

struct BlockCase
{
    const char* name;
    bool program;
    int imageSize;
    // Goes to ProgramFlash only. VerifyFlash takes no block size, so in the verify rows the 512
    // merely documents the split that blocks and trace expect.
    int blockSize;
    std::vector<int> blocks; // image bytes per block
    int acks;                // blocks acknowledged
    std::string trace;
};

void PrintTo(const BlockCase& c, std::ostream* os)
{
    *os << c.name;
}

class TransferBlocks : public TransferTest, public ::testing::WithParamInterface<BlockCase>
{
};

TEST_P(TransferBlocks, BlocksAndAckPacing)
{
    const BlockCase& c = GetParam();
    FillImage(c.imageSize);
    std::string expected = std::string{static_cast<char>(0xA5), static_cast<char>(c.program ? 4 : 7)};
    int address = 0;
    for (std::size_t i = 0; i < c.blocks.size(); ++i)
    {
        const std::string block = Image(address, address + c.blocks[i]);
        address += c.blocks[i];
        expected += block;
        // Only acknowledged blocks get an answer queued. A short last program block and the verify
        // blocks are followed by further sending without a read, as the traces show.
        if (static_cast<int>(i) < c.acks)
            port.Then(block, Ack);
    }
    expected += End;
    port.Then(End, Bytes("AA"));

    std::vector<int> positions;
    // The callback notes progress.Done at each checkpoint of the session, so positions records
    // both how often the stop token was consulted and how far the reported progress was by then.
    const test::CheckpointStopToken stop([&] { positions.push_back(progress.Done); });
    BootloaderSession s(memory, OnPort(port), clock, &stop);
    const bool ok =
        c.program ? s.ProgramFlash(c.blockSize, progress.Report()) : s.VerifyFlash(progress.Report());

    EXPECT_TRUE(ok);
    EXPECT_EQ(Hex(port.Written()), Hex(expected));
    EXPECT_EQ(Trace(port), c.trace);
    EXPECT_EQ(progress.Total, c.imageSize);
    EXPECT_EQ(progress.Done, progress.Total);
    EXPECT_EQ(s.CurrentAddress(), c.imageSize);
    // Once after every block that is not the short or streamed last one, and once at the end.
    const std::size_t steps = c.program ? c.acks : c.blocks.size() - (c.blocks.empty() ? 0 : 1);
    // An assertion rather than an expectation, since the loop below indexes positions. Example:
    // program_513_at_256 has 2 acknowledged blocks, so 3 entries, the first two being 256 and 512;
    // verify_1000 has 2 blocks, so 1 + 1 entries.
    ASSERT_EQ(positions.size(), steps + 1);
    // Programming counts the image bytes of the blocks the device acknowledged.
    int acknowledged = 0;
    for (std::size_t i = 0; c.program && i < steps; ++i)
    {
        acknowledged += c.blocks[i];
        EXPECT_EQ(positions[i], acknowledged) << "after block " << i + 1;
    }
    EXPECT_EQ(port.PendingSteps(), 0u);
}

// The program rows cover both sides of the block boundary: 512 bytes at 256 end on a full,
// acknowledged block, while 513 leave one byte that goes out as w1 and is followed directly by the
// end marker.
INSTANTIATE_TEST_SUITE_P(
    Table, TransferBlocks,
    ::testing::Values(
        BlockCase{"program_1000_at_256",
                  true,
                  1000,
                  256,
                  {256, 256, 256, 232},
                  3,
                  "b b w256 D r750 w256 D r750 w256 D r750 w232 b b D r750 P D"},
        BlockCase{"program_512_at_256",
                  true,
                  512,
                  256,
                  {256, 256},
                  2,
                  "b b w256 D r750 w256 D r750 b b D r750 P D"},
        BlockCase{"program_513_at_256",
                  true,
                  513,
                  256,
                  {256, 256, 1},
                  2,
                  "b b w256 D r750 w256 D r750 w1 b b D r750 P D"},
        BlockCase{"program_short_only_block", true, 5, 8, {5}, 0, "b b w5 b b D r750 P D"},
        BlockCase{"program_empty_image", true, 0, 8, {}, 0, "b b b b D r750 P D"},
        BlockCase{"verify_1000", false, 1000, 512, {512, 488}, 0, "b b w512 w488 b b D r750 P D"},
        BlockCase{"verify_1024", false, 1024, 512, {512, 512}, 0, "b b w512 w512 b b D r750 P D"},
        BlockCase{"verify_empty_image", false, 0, 512, {}, 0, "b b b b D r750 P D"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransferTest, EscapesOnlyTheTwoValues)
{
    // An escaped value becomes A5 and the value plus 80, cut to eight bits: 13 gives A5 93, and A5
    // gives A5 25 because 0x125 loses its top bit. The image also holds 25, 80 and 93 themselves,
    // which must pass unchanged.
    const std::string image = Bytes("13 A5 11 80 AA 25 93 00 FF");
    for (std::size_t i = 0; i < image.size(); ++i)
        memory.SetByte(static_cast<int>(i), static_cast<std::uint8_t>(image[i]));
    port.Then(End, Bytes("AA"));
    EXPECT_TRUE(session.VerifyFlash(nullptr));
    EXPECT_EQ(Hex(port.Written()), "A5 07 A5 93 A5 25 11 80 AA 25 93 00 FF A5 80");
}

TEST_F(TransferTest, EscapedBlockIsTwiceAsLongAndItsEchoIsReadBackOnOneWire)
{
    for (int a = 0; a < 256; ++a)
        memory.SetByte(a, 0xA5);
    BootloaderSessionTestAccess::SetWire(session, WireMode::OneWire);
    port.SetEcho(true);
    std::string block;
    for (int i = 0; i < 256; ++i)
        block += Bytes("A5 25");
    port.Then(block, Ack);
    port.Then(End, Bytes("AB"));
    EXPECT_FALSE(session.ProgramFlash(256, nullptr));
    EXPECT_EQ(Trace(port), "b b D e2 w512 D e512 D r750 b b D e2 D r750 P D");
    // Call 6 is the e512 in the trace, the echo of the block. The block size of 256 counts image
    // bytes, so the echo to be read back is sized by the 512 bytes sent; a shorter read would
    // leave echo bytes where the acknowledgement is expected.
    EXPECT_EQ(port.Calls()[6].data.size(), 512u);
}

TEST_F(TransferTest, EscapedBytesEnterTheCrcAsSent)
{
    memory.SetByte(0, 0x13);
    memory.SetByte(1, 0xA5);
    port.Then(End, Bytes("AA"));
    session.ResetCRC();
    session.VerifyFlash(nullptr);
    // The CRC over what went out, followed by that CRC, is zero: check via the CRC command.
    port.Then(Bytes("A5 06"), Bytes("AA"));
    EXPECT_TRUE(session.CheckCRC());
    const std::string written = port.Written();
    // Recomputes the CRC bit by bit, independently of the session: low bit first, polynomial
    // 0xA001, start value 0. The session appends its CRC to the stream, so the remainder is zero
    // only if it counted the escaped bytes and both command bytes.
    std::uint16_t crc = 0;
    for (char ch : written)
        for (int bit = 0, v = static_cast<std::uint8_t>(ch); bit < 8; ++bit, v >>= 1)
            crc = ((crc ^ v) & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                                  : static_cast<std::uint16_t>(crc >> 1);
    EXPECT_EQ(Hex(written.substr(0, 9)), "A5 07 A5 93 A5 25 A5 80 A5");
    EXPECT_EQ(crc, 0) << Hex(written);
}

struct VerdictCase
{
    const char* name;
    const char* ackAfterFirst; // hex; answer to the first block
    const char* verdict;       // hex; answer to the end marker
    int result;                // 1 true, 0 false, -1 exception
    std::string error;
    std::int32_t currentAddress;
};

void PrintTo(const VerdictCase& c, std::ostream* os)
{
    *os << c.name;
}

class TransferVerdicts : public TransferTest, public ::testing::WithParamInterface<VerdictCase>
{
};

TEST_P(TransferVerdicts, ResultOrMessage)
{
    const VerdictCase& c = GetParam();
    FillImage(300);
    // The 300 bytes make one full block and a short one of 44. If the first block fails, the
    // second is not sent and the address stays at 256; any failure at the verdict comes after all
    // 300 have gone out.
    port.Then(Image(0, 256), Bytes(c.ackAfterFirst));
    port.Then(End, Bytes(c.verdict));
    if (c.result >= 0)
        EXPECT_EQ(session.ProgramFlash(256, nullptr), c.result == 1);
    else
        EXPECT_EQ(MessageOf([&] { session.ProgramFlash(256, nullptr); }), c.error);
    EXPECT_EQ(session.CurrentAddress(), c.currentAddress);
    const std::string trace = Trace(port);
    // Purging and draining must close the exchange after success, a false result and an exception
    // alike.
    EXPECT_EQ(trace.substr(trace.size() - 4), " P D");
}

INSTANTIATE_TEST_SUITE_P(
    Table, TransferVerdicts,
    ::testing::Values(VerdictCase{"ok", "A9", "AA", 1, "", 300}, VerdictCase{"fail", "A9", "AB", 0, "", 300},
                      VerdictCase{"unknown_verdict", "A9", "A7", -1, NoAck, 300},
                      VerdictCase{"silent_verdict", "A9", "", -1, Timeout, 300},
                      VerdictCase{"block_not_acknowledged", "AB", "AA", -1, RxInvalid, 256},
                      VerdictCase{"block_silence", "", "AA", -1, Timeout, 256}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransferTest, FailedBlockEndsWithoutTheEndMarker)
{
    FillImage(600);
    port.Then(Image(0, 256), Ack);
    port.Then(Image(256, 512), Bytes("00"));
    EXPECT_EQ(MessageOf([&] { session.ProgramFlash(256, nullptr); }), RxInvalid);
    EXPECT_EQ(Trace(port), "b b w256 D r750 w256 D r750 P D");
    // The address counts bytes sent, not bytes acknowledged, so the refused second block is
    // included.
    EXPECT_EQ(session.CurrentAddress(), 512);
}

TEST_F(TransferTest, APortFailureWhileWaitingPassesThrough)
{
    FillImage(100);
    port.SetReadError(SerialErrc::HangUp);
    EXPECT_EQ(SerialErrorOf([&] { session.ProgramFlash(64, nullptr); }), make_error_code(SerialErrc::HangUp));
    // The failed read ends the transfer after the first 64 of 100 bytes: neither the remaining 36
    // nor the end marker follows, yet the closing purge and drain still run.
    EXPECT_EQ(Trace(port), "b b w64 D r750 P D");
    EXPECT_EQ(session.CurrentAddress(), 64);
}

// At 4800 baud a block of 512 bytes needs over a second on the line; the 750 ms limits must count
// from when the bytes have left the port.
TEST_F(TransferTest, SlowLineTimeLimitsCountFromTheEndOfTheSending)
{
    FillImage(1024);
    port.SetLineRate(4800);
    port.Then(Image(0, 512), Ack);
    port.Then(Image(512, 1024), Ack);
    port.Then(End, Bytes("AA"));
    EXPECT_TRUE(session.ProgramFlash(512, nullptr));

    // The verify part gets its own clock and port, so that the elapsed time below belongs to it
    // alone. At ten bits per character, 1024 bytes take about 2133 ms at 4800 baud, hence the
    // bound of 2000.
    FakeClock clk;
    FakeSerialPort p(clk);
    p.SetLineRate(4800);
    p.Then(End, Bytes("AA"));
    BootloaderSession s(memory, OnPort(p), clk);
    EXPECT_TRUE(s.VerifyFlash(nullptr));
    EXPECT_EQ(p.Delivered(), p.Written());
    EXPECT_GT(clk.NowMs(), 2000);
}

TEST_F(TransferTest, NonPositiveBlockSizeIsRefusedBeforeAnythingIsSent)
{
    FillImage(10);
    EXPECT_THROW(session.ProgramFlash(0, nullptr), std::invalid_argument);
    // The size is checked before the first port call, so not even the two command bytes or the
    // closing purge appear.
    EXPECT_EQ(port.Calls().size(), 0u);
}

} // namespace
} // namespace quarzel::test
