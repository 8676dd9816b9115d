// The firmware files quarzel-chipsim loads (Intel-Hex and ELF), and what it refuses to start with.
#include "chipsim/firmware_file.h"
#include "tests/support/child_process.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/hex_records.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quarzel
{
namespace
{

using chipsim::FlashSegment;

std::string Probe(const std::string& mcu, const std::string& extension)
{
    return std::string(QUARZEL_CHIP_PROBE_DIR) + "/chip_probe_" + mcu + "." + extension;
}

// Follows both kinds of address record. The 16 bytes at 0xFFF0 end at 0x10000, which is also
// segment 0x1000 times 16, so 0x22 and 0x23 join the run as bytes 16 and 17. The linear record
// 0x0003 sets the upper half of the address, and 0x33 lands at 0x30010. One line ends in CR LF,
// which must be accepted too.
TEST(ChipsimFirmwareFile, AddressRecordsPlaceTheData)
{
    test::TempDir folder;
    const std::string text = test::HexRecord(0, 0xFFF0, std::vector<std::uint8_t>(16, 0x11)) + "\n" +
                             test::SegmentRecord(0x1000) + "\n" + test::HexRecord(0, 0, {0x22, 0x23}) + "\n" +
                             test::HexRecord(4, 0, {0x00, 0x03}) + "\n" + test::HexRecord(0, 0x0010, {0x33}) +
                             "\r\n" + test::EofRecord + "\n";
    const auto segments = chipsim::ReadFirmwareFile(folder.Write("a.hex", text).string());
    ASSERT_EQ(segments.size(), 2u);
    // The segment record continues the first run seamlessly at 64 KiB.
    EXPECT_EQ(segments[0].Address, 0xFFF0u);
    EXPECT_EQ(segments[0].Bytes.size(), 18u);
    EXPECT_EQ(segments[0].Bytes[16], 0x22);
    EXPECT_EQ(segments[1].Address, 0x30010u);
    EXPECT_EQ(segments[1].Bytes, std::vector<std::uint8_t>{0x33});
    EXPECT_EQ(chipsim::LowestAddress(segments), 0xFFF0u);
    // The end is exclusive: one past the byte at 0x30010.
    EXPECT_EQ(chipsim::EndAddress(segments), 0x30011u);
}

TEST(ChipsimFirmwareFile, FaultsAreNamed)
{
    test::TempDir folder;
    const std::string data = test::HexRecord(0, 0x100, {1, 2, 3, 4});
    // In the first case the bytes add up to 0x0E, so the right checksum is F2, not F1. In the
    // overlap case the data covers 0x100 to 0x103 and the second record writes 0x102. The last
    // case places its data at 0x800100, far below the 32-bit limit but still refused.
    const struct
    {
        std::string Text;
        std::string Says;
    } cases[] = {
        {":0400000001020304F1\n" + test::EofRecord, "line 1: checksum wrong"},
        {data + "\n:0400000001020G04F1\n", "line 2: not a hex digit"},
        {data + "\n", "no end-of-file record"},
        {data + "\n" + test::HexRecord(0, 0x102, {9}) + "\n" + test::EofRecord, "records overlap"},
        {"1000000\n", "line 1: not an Intel-Hex record"},
        {test::HexRecord(2, 0, {1}) + "\n" + test::EofRecord, "line 1: address record needs two bytes"},
        {test::EofRecord + "\n", "holds no flash contents"},
        // Its end would wrap past 32 bits and pass every size check.
        {test::HexRecord(4, 0, {0xFF, 0xFF}) + "\n" +
             test::HexRecord(0, 0xFFF0, std::vector<std::uint8_t>(16, 1)) + "\n" + test::EofRecord,
         "flash contents beyond the flash address space"},
        {test::HexRecord(4, 0, {0x00, 0x80}) + "\n" + data + "\n" + test::EofRecord,
         "flash contents beyond the flash address space"},
    };
    for (const auto& c : cases)
    {
        const std::string path = folder.Write("bad.hex", c.Text).string();
        try
        {
            chipsim::ReadFirmwareFile(path);
            ADD_FAILURE() << "accepted: " << c.Text;
        }
        catch (const std::runtime_error& e)
        {
            // The whole message is compared, so the file's path and the line number are checked
            // along with the reason.
            EXPECT_EQ(std::string(e.what()), path + ": " + c.Says) << c.Text;
        }
    }
}

TEST(ChipsimFirmwareFile, ElfGivesTheSameFlashAsItsHex)
{
    // A std::string rather than the list's const char*, so that the comparison with "atmega328p"
    // below compares text and not pointers.
    for (const std::string mcu : {"atmega328p", "atmega2560"})
    {
        SCOPED_TRACE(mcu);
        const auto fromElf = chipsim::ReadFirmwareFile(Probe(mcu, "elf"));
        const auto fromHex = chipsim::ReadFirmwareFile(Probe(mcu, "hex"));
        // ASSERT, because the loop indexes both lists with the same i.
        ASSERT_EQ(fromElf.size(), fromHex.size());
        for (std::size_t i = 0; i < fromElf.size(); ++i)
        {
            EXPECT_EQ(fromElf[i].Address, fromHex[i].Address);
            EXPECT_TRUE(fromElf[i].Bytes == fromHex[i].Bytes);
        }
        // Both probes begin 1 KiB below the end of their flash: 0x8000 - 0x400 and 0x40000 -
        // 0x400.
        EXPECT_EQ(chipsim::LowestAddress(fromElf), mcu == "atmega328p" ? 0x7C00u : 0x3FC00u);
    }
}

// Starts the program itself, as these refusals depend on how the options and the files go
// together.
TEST(ChipsimFirmwareFile, ImagesThatDoNotFitAreRefused)
{
    test::TempDir folder;
    const std::string exe = QUARZEL_CHIPSIM_EXE;
    const std::string probe = Probe("atmega328p", "hex");
    // Two bytes from 0x7BFF: the first is the last one below the boot section, the second already
    // lies at 0x7C00.
    const std::string intoBoot =
        folder.Write("big.hex", test::HexRecord(0, 0x7BFF, {1, 2}) + "\n" + test::EofRecord + "\n").string();
    // 16 bytes from 0xFFFFFFF0 end exactly at 2^32, which is 0 in 32 bits.
    const std::string wrapping =
        folder
            .Write("wrap.hex", test::HexRecord(4, 0, {0xFF, 0xFF}) + "\n" +
                                   test::HexRecord(0, 0xFFF0, std::vector<std::uint8_t>(16, 1)) + "\n" +
                                   test::EofRecord + "\n")
            .string();
    // The probe begins at 0x7C00, so it lies below a boot section from 0x7E00. 0x7D00 would make a
    // section of 768 bytes, a size the ATmega328P does not offer. With the ATmega2560 no address
    // is given, and the message names the probe's own start.
    const struct
    {
        std::string Args;
        std::string Says;
    } cases[] = {
        {"--bootloader " + probe + " --app " + intoBoot,
         "the application reaches into the boot section at 0x07C00"},
        {"--bootloader " + probe + " --boot-address 0x7E00",
         "the bootloader does not fit the boot section from 0x07E00"},
        {"--bootloader " + probe + " --boot-address 0x7D00",
         "boot address 0x07D00 is no boot section start of the atmega328p"},
        {"--mcu atmega2560 --bootloader " + probe,
         "boot address 0x07C00 is no boot section start of the atmega2560"},
        {"--bootloader " + folder.File("none.hex"), "none.hex: cannot be read"},
        {"--bootloader " + probe + " --app " + wrapping,
         "wrap.hex: flash contents beyond the flash address space"},
        {"--bootloader " + wrapping, "wrap.hex: flash contents beyond the flash address space"},
        {"--mcu atmega48 --bootloader " + probe, "--mcu"},
        {"--bootloader " + probe + " --app-pin PZ9", "--app-pin"},
    };
    // Bounded: a chipsim that accepted one would run until stopped.
    for (const auto& c : cases)
    {
        // timeout itself exits with 124 when it has to stop the program, so a run that goes on
        // fails the check for 2.
        const test::CommandResult r = test::RunCommand("timeout 10 " + exe + " " + c.Args + " 2>&1");
        EXPECT_EQ(r.Code, 2) << c.Args << "\n" << r.Output;
        EXPECT_NE(r.Output.find(c.Says), std::string::npos) << c.Args << "\n" << r.Output;
        // No port may be announced, or a test waiting for that line would take the start for a
        // success.
        EXPECT_EQ(r.Output.find("PORT "), std::string::npos) << r.Output;
    }
}

} // namespace
} // namespace quarzel
