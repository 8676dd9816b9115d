#include "tools/hex_loader.h"

#include "i18n/exception.h"
#include "tests/tools/hex_records.h"
#include "tests/tools/test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace quarzel
{
namespace
{

using test::TempDir;
using test::Utf8;

constexpr std::int32_t Capacity = 262144;

std::string LoadError(const std::filesystem::path& file, MemoryBuffer& memory)
{
    try
    {
        LoadHexFile(Utf8(file), memory, true);
    }
    catch (const Exception& e)
    {
        return e.what();
    }
    return "";
}

TEST(HexLoaderFile, MissingFileLeavesBufferUntouched)
{
    TempDir dir;
    MemoryBuffer memory(Capacity, true);
    memory.SetByte(3, 0x42);
    memory.Loaded = true;
    for (const auto& name : {dir.Path() / "missing.hex", dir.Path()})
    {
        EXPECT_EQ(LoadError(name, memory), "Datei nicht gefunden") << name;
        EXPECT_EQ(memory.GetByte(3), 0x42);
        EXPECT_EQ(memory.UsedSize(), 4);
        EXPECT_TRUE(memory.Loaded);
    }
    EXPECT_EQ(LoadError("", memory), "Datei nicht gefunden");
}

TEST(HexLoaderFile, LoadsFileWithUtf8Name)
{
    TempDir dir;
    const auto file = dir.Write("Firmware \xC3\xA4\xC3\xB6\xC3\xBC.hex",
                                test::HexRecord(0, 0x20, {0xDE, 0xAD}) + "\r\n" + test::EofRecord + "\r\n");
    MemoryBuffer memory(Capacity, true);
    EXPECT_EQ(LoadError(file, memory), "");
    EXPECT_EQ(memory.GetByte(0x21), 0xAD);
    EXPECT_TRUE(memory.Loaded);
}

TEST(HexLoaderFile, FaultInFileKeepsLineNumbers)
{
    TempDir dir;
    const auto file = dir.Write("cr.hex", test::HexRecord(0, 0, {1}) + "\r\r\n" + test::EofRecord);
    MemoryBuffer memory(Capacity, true);
    EXPECT_EQ(LoadError(file, memory), "Ungültiges Dateiformat (kein Intel-Hex Record, Zeile 2)");
    EXPECT_EQ(memory.GetByte(0), 1);
    EXPECT_FALSE(memory.Loaded);
}

TEST(HexLoaderFile, HugeSingleLineIsAFormatFault)
{
    // 20 MB of hex digits with an odd count: the matcher must walk it without recursion.
    TempDir dir;
    std::string line = ":";
    line.append(20 * 1024 * 1024 + 1, 'A');
    const auto file = dir.Write("huge.hex", line);
    MemoryBuffer memory(Capacity, true);
    EXPECT_EQ(LoadError(file, memory), "Ungültiges Dateiformat (kein Intel-Hex Record, Zeile 1)");

    // An even count with a valid record type matches the pattern and fails the length test instead.
    const std::size_t dataDigits = 20 * 1024 * 1024;
    const auto even = dir.Write("huge_even.hex", ":FF000000" + std::string(dataDigits + 2, 'A') + "\n");
    EXPECT_EQ(LoadError(even, memory),
              "Datensatz-Länge abweichend von Record (" + std::to_string(dataDigits) + " <> 510) (Zeile 1)");
}

TEST(HexLoaderFile, RecordsBeyondTheBufferEndTheLoad)
{
    TempDir dir;
    std::string text;
    for (int segment = 0; segment <= 0x4000; segment += 0x1000)
    {
        text += test::SegmentRecord(segment) + "\n";
        for (int offset = 0; offset < 0x10000; offset += 0x4000)
            text += test::HexRecord(0, offset, std::vector<std::uint8_t>(16, 0x3C)) + "\n";
    }
    text += test::EofRecord + "\n";
    const auto file = dir.Write("big.hex", text);
    MemoryBuffer memory(Capacity, true);
    // Segments 0..3 take 4 x 5 lines; line 21 sets segment $4000, line 22 writes at $40000.
    EXPECT_EQ(LoadError(file, memory), "Firmware größer als 256kiB Pufferspeicher (Zeile 22)");
    EXPECT_EQ(memory.HighestAddress, 0x3C000 + 15);
    EXPECT_FALSE(memory.Loaded);
}

// The file is read in pieces of 64 KiB: lines, CR LF pairs and line numbers across the pieces'
// borders must come out as from the whole text. Shifting the records byte by byte (LF instead of
// CR LF on the first lines) puts every position of a line, the CR of a CR LF included, on a border.
TEST(HexLoaderFile, PiecesOfTheFileLoadLikeTheWholeText)
{
    TempDir dir;
    std::vector<std::string> records;
    for (int address = 0; address < 0x8000; address += 16)
    {
        std::vector<std::uint8_t> bytes(16);
        for (int i = 0; i < 16; ++i)
            bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(address / 16 + i * 7);
        records.push_back(test::HexRecord(0, address, bytes));
    }
    const std::size_t lineLength = records[0].size() + 2;
    for (std::size_t shift = 0; shift < lineLength; ++shift)
    {
        std::string text;
        for (std::size_t i = 0; i < records.size(); ++i)
            text += records[i] + (i < shift ? "\n" : "\r\n");
        const std::string good = text + test::EofRecord + "\r\n";
        // A fault on the last line, well past the first piece.
        const std::string bad = text + ":0000000100\r\n";

        MemoryBuffer fromText(Capacity, true);
        MemoryBuffer fromFile(Capacity, true);
        LoadHexText(good, fromText, true);
        ASSERT_EQ(LoadError(dir.Write("good.hex", good), fromFile), "") << shift;
        ASSERT_EQ(fromFile.Data, fromText.Data) << shift;
        ASSERT_EQ(fromFile.UsedSize(), 0x8000);
        ASSERT_TRUE(fromFile.Loaded);

        EXPECT_EQ(LoadError(dir.Write("bad.hex", bad), fromFile), "Record-Prüfsumme üngültig (Zeile 2049)")
            << shift;
    }
}

TEST(HexLoaderFile, LongLineAfterManyRecords)
{
    // A record of 300 kB of digits on line 5001: read to its end, but not kept.
    TempDir dir;
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += test::HexRecord(0, i * 4, {1, 2, 3, 4}) + "\n";
    text += ":10000000" + std::string(300000, '0') + "\n";
    MemoryBuffer memory(Capacity, true);
    EXPECT_EQ(LoadError(dir.Write("long.hex", text), memory),
              "Datensatz-Länge abweichend von Record (299998 <> 32) (Zeile 5001)");
    EXPECT_EQ(memory.UsedSize(), 20000);
}

// Longer than any record can be: each fails as the whole line would, the pattern before the length.
TEST(HexLoaderFile, LongLinesFailAsTheWholeLineWould)
{
    const std::string digits(100000, '0');
    const std::string record = test::HexRecord(0, 0, {1}) + "\n";
    const std::string another = test::HexRecord(0, 1, {2}) + "\n";
    const struct
    {
        std::string text;
        std::string message;
    } cases[] = {
        {":00000000" + digits + "\n", "Datensatz-Länge abweichend von Record (99998 <> 0) (Zeile 1)"},
        {record + ":00000000" + digits + "\r\n",
         "Datensatz-Länge abweichend von Record (99998 <> 0) (Zeile 2)"},
        {record + another + ":00000000" + digits,
         "Datensatz-Länge abweichend von Record (99998 <> 0) (Zeile 3)"},
        {":00000000" + digits + "0\n", "Ungültiges Dateiformat (kein Intel-Hex Record, Zeile 1)"},
        {":00000006" + digits + "\n", "Ungültiges Dateiformat (kein Intel-Hex Record, Zeile 1)"},
        {record + ":00000000" + digits + "G" + digits + "\n",
         "Ungültiges Dateiformat (kein Intel-Hex Record, Zeile 2)"},
        {":00000000" + digits + " \n", "Ungültiges Dateiformat (kein Intel-Hex Record, Zeile 1)"},
    };
    TempDir dir;
    for (const auto& c : cases)
    {
        MemoryBuffer memory(Capacity, true);
        EXPECT_EQ(LoadError(dir.Write("long.hex", c.text), memory), c.message) << c.text.substr(0, 40);
        MemoryBuffer fromText(Capacity, true);
        try
        {
            LoadHexText(c.text, fromText, true);
            ADD_FAILURE() << "no exception";
        }
        catch (const Exception& e)
        {
            EXPECT_EQ(e.what(), c.message) << "as from the whole text";
        }
    }
}

#ifndef _WIN32
TEST(HexLoaderFile, FifoIsRefusedWithoutWaiting)
{
    // Nobody writes to it: opening it for reading in the usual way would wait for ever.
    TempDir dir;
    const auto fifo = dir.Path() / "fifo.hex";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    MemoryBuffer memory(Capacity, true);
    memory.SetByte(3, 0x42);
    EXPECT_EQ(LoadError(fifo, memory), "Keine gewöhnliche Datei (Pipe, FIFO oder Gerät): " + Utf8(fifo));
    EXPECT_EQ(LoadError("/dev/zero", memory), "Keine gewöhnliche Datei (Pipe, FIFO oder Gerät): /dev/zero");
    EXPECT_EQ(memory.GetByte(3), 0x42) << "the buffer is not touched";
}
#endif

#ifdef __linux__
TEST(HexLoaderFile, ReadFaultIsReportedAsFileError)
{
    // Exists, opens, but reading from offset 0 fails (nothing is mapped there).
    MemoryBuffer memory(Capacity, true);
    try
    {
        LoadHexFile("/proc/self/mem", memory, true);
        FAIL() << "no exception";
    }
    catch (const Exception& e)
    {
        EXPECT_EQ(std::string(e.what()).rfind("Datei \"/proc/self/mem\" kann nicht gelesen werden: ", 0), 0u)
            << e.what();
    }
    EXPECT_FALSE(memory.Loaded);
}
#endif

TEST(HexLoaderFile, UnopenableFileIsReportedAsFileError)
{
    TempDir dir;
    const auto file = dir.Write("locked.hex", test::EofRecord);
    std::filesystem::permissions(file, std::filesystem::perms::none);
    if (std::FILE* probe = std::fopen(Utf8(file).c_str(), "rb"))
    {
        std::fclose(probe);
        std::filesystem::permissions(file, std::filesystem::perms::owner_all);
        GTEST_SKIP() << "permissions do not keep this user out (root or no permission support)";
    }
    MemoryBuffer memory(Capacity, true);
    const std::string message = LoadError(file, memory);
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    EXPECT_EQ(message.rfind("Datei \"" + Utf8(file) + "\" kann nicht gelesen werden: ", 0), 0u) << message;
}

// The examples and a fixture with several segments, against images that srec_cat built from the
// same files: one filled with $FF over the whole buffer, one plain (its length is the used size).
struct ReferenceCase
{
    const char* name;
    const char* hexFile;
};

class HexLoaderSrecCat : public ::testing::TestWithParam<ReferenceCase>
{
};

TEST_P(HexLoaderSrecCat, ImageMatchesSrecCat)
{
#ifndef QUARZEL_SREC_REFERENCE_DIR
    GTEST_SKIP() << "srec_cat was not found when the tests were configured";
#else
    const std::string name = GetParam().name;
    const auto referenceDir = test::BuildPath(QUARZEL_SREC_REFERENCE_DIR);
    const std::string filled = test::ReadBinary(referenceDir / (name + ".filled.bin"));
    const std::string plain = test::ReadBinary(referenceDir / (name + ".bin"));

    MemoryBuffer memory(Capacity, true);
    ASSERT_EQ(LoadError(test::SourceFile(GetParam().hexFile), memory), "");
    EXPECT_TRUE(memory.Loaded);
    ASSERT_EQ(filled.size(), memory.Data.size());
    EXPECT_TRUE(std::equal(memory.Data.begin(), memory.Data.end(), filled.begin(),
                           [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }));
    EXPECT_EQ(static_cast<std::size_t>(memory.UsedSize()), plain.size());
#endif
}

INSTANTIATE_TEST_SUITE_P(Files, HexLoaderSrecCat,
                         ::testing::Values(ReferenceCase{"blink", "examples/blink/blink.hex"},
                                           ReferenceCase{"far_table", "examples/far_table/far_table.hex"},
                                           ReferenceCase{"segments", "tests/tools/data/segments.hex"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quarzel
