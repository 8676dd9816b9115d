/*
 * Runs Intel-Hex texts held in strings through LoadHexText and checks what ends up in the
 * MemoryBuffer: bytes, used size, the Loaded flag and the exact fault message with its line
 * number. Load turns a thrown Exception into an optional string, so a clean load compares equal to
 * std::nullopt and a failed one to its message. Faults that need only a text and a message sit in
 * one parameterised table; the single tests after it cover addressing, line breaks, the state left
 * behind by a fault and loading without strict. Buffers are built inside the tests, so no test
 * depends on another having run.
 */
#include "tools/hex_loader.h"

#include "i18n/exception.h"
#include "tests/tools/hex_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace quarzel
{
namespace
{

using test::EofRecord;
using test::HexRecord;
using test::SegmentRecord;

// 256 KiB, so the last valid address is $3FFFF (262143). The segment values in the size tests and
// the "256kiB" in the expected messages are worked out from this number and must change with it.
constexpr std::int32_t Capacity = 262144;

// Loads the text; the exception's message, or nothing after a clean load.
std::optional<std::string> Load(const std::string& text, MemoryBuffer& memory, bool strict = true)
{
    // Only Exception is turned into a message. Anything else thrown leaves this function and fails
    // the test through GoogleTest instead of passing for a loader fault.
    try
    {
        LoadHexText(text, memory, strict);
        return std::nullopt;
    }
    catch (const Exception& e)
    {
        return std::string(e.what());
    }
}

// Puts eol after the last line too, so Lines({a, b}) is a CR LF b CR LF. Cases that need a missing
// final break or mixed breaks join their text by hand.
std::string Lines(std::initializer_list<std::string> lines, const std::string& eol = "\r\n")
{
    std::string text;
    for (const auto& l : lines)
        text += l + eol;
    return text;
}

// Line numbers count from 1, and a line that is empty counts as well.
std::string FileFormat(int line)
{
    return "Ungültiges Dateiformat (kein Intel-Hex Record, Zeile " + std::to_string(line) + ")";
}

// One row of the fault table. The name becomes part of the test's name, so it must be unique and
// made of letters, digits or underscores, or GoogleTest rejects it.
struct FaultCase
{
    const char* name;
    std::string text;
    std::string message;
};

// GoogleTest prints the parameter with this when a case fails; without it the output would be a
// dump of the struct's raw bytes.
std::ostream& operator<<(std::ostream& os, const FaultCase& c)
{
    return os << c.name;
}

class HexLoaderFault : public ::testing::TestWithParam<FaultCase>
{
};

TEST_P(HexLoaderFault, EndsWithItsMessage)
{
    MemoryBuffer memory(Capacity, true);
    const auto message = Load(GetParam().text, memory);
    // ASSERT, not EXPECT: the next line dereferences the optional, which must not happen when the
    // load went through without a fault.
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(*message, GetParam().message);
    EXPECT_FALSE(memory.Loaded);
}

// Three bytes $02 $33 $7A at $0030. The bytes before the checksum add up to $E2, and $100 - $E2
// gives the $1E at the end.
const std::string Data30 = ":0300300002337A1E";

// Several rows hold two faults at once to pin the order of the tests: ":0200000400" has a refused
// type but reports its length, and ":01003000AA00" reports the duplicate, not the checksum.
// Addresses are segment * 16 + offset: $3000 and $FFF1 give $3FFF1, so 16 bytes would end at
// $40000, one past the last address. Moving a check in the loader changes which message such rows
// get.
INSTANTIATE_TEST_SUITE_P(
    Records, HexLoaderFault,
    ::testing::Values(
        FaultCase{"EofOnly", EofRecord, "Firmware-Datei enthält keine Einträge (1 Zeilen verarbeitet)"},
        FaultCase{"EmptyFile", "", "Firmware-Datei enthält keine Endmarkierung (0 Zeilen verarbeitet)"},
        FaultCase{"NoEof", Lines({Data30, HexRecord(0, 0x40, {1, 2})}),
                  "Firmware-Datei enthält keine Endmarkierung (2 Zeilen verarbeitet)"},
        FaultCase{"ZeroLengthDataOnly", Lines({HexRecord(0, 0x100, {}), EofRecord}),
                  "Firmware-Datei enthält keine Einträge (2 Zeilen verarbeitet)"},
        // Pattern faults.
        FaultCase{"TrailingBlank", Lines({Data30 + " ", EofRecord}), FileFormat(1)},
        FaultCase{"LeadingBlank", Lines({Data30, " " + EofRecord}), FileFormat(2)},
        FaultCase{"CrCrLfGivesEmptyLine", Data30 + "\r\r\n" + EofRecord + "\r\n", FileFormat(2)},
        FaultCase{"EmptyLine", Lines({Data30, "", EofRecord}), FileFormat(2)},
        FaultCase{"LoneLineBreak", "\n", FileFormat(1)},
        FaultCase{"NoColon", Lines({"0300300002337A1E", EofRecord}), FileFormat(1)},
        FaultCase{"OtherStartChar", Lines({";0300300002337A1E", EofRecord}), FileFormat(1)},
        FaultCase{"NonHexChar", Lines({":0300300002G37A1E", EofRecord}), FileFormat(1)},
        FaultCase{"OddDigitCount", Lines({":0300300002337A1", EofRecord}), FileFormat(1)},
        FaultCase{"TenCharacters", Lines({":000000011", EofRecord}), FileFormat(1)},
        FaultCase{"NoChecksumDigits", Lines({":00000001", EofRecord}), FileFormat(1)},
        FaultCase{"RecordType06", Lines({":00000006FA"}), FileFormat(1)},
        FaultCase{"RecordType10", Lines({":00000010F0"}), FileFormat(1)},
        FaultCase{"ByteOrderMark", "\xEF\xBB\xBF" + Lines({Data30, EofRecord}), FileFormat(1)},
        FaultCase{"NulInLine", Lines({std::string(":03003000", 9) + std::string(1, '\0') + "2337A1E"}),
                  FileFormat(1)},
        FaultCase{"ColonInData", Lines({":03003000:2337A1E"}), FileFormat(1)},
        FaultCase{"FinalBreakThenEmptyLine", Lines({Data30, "", ""}, "\n"), FileFormat(2)},
        // Length: data digits against twice the byte count.
        FaultCase{"ByteCountAboveData", Lines({":030030000233" + std::string("98"), EofRecord}),
                  "Datensatz-Länge abweichend von Record (4 <> 6) (Zeile 1)"},
        FaultCase{"ByteCountBelowData", Lines({Data30, ":0100400001020304F0", EofRecord}),
                  "Datensatz-Länge abweichend von Record (8 <> 2) (Zeile 2)"},
        FaultCase{"LengthBeforeRecordType", Lines({":0200000400"}),
                  "Datensatz-Länge abweichend von Record (0 <> 4) (Zeile 1)"},
        // Record types that are recognised but refused; the type test comes before the checksum.
        FaultCase{"RecordType03", Lines({Data30, HexRecord(3, 0, {0, 0, 0, 0})}),
                  "Ungültiger oder nicht unterstützter Record-Typ \"$03\" (Zeile 2)"},
        FaultCase{"RecordType04", Lines({":020000040000FA"}),
                  "Ungültiger oder nicht unterstützter Record-Typ \"$04\" (Zeile 1)"},
        FaultCase{"RecordType05BadChecksum", Lines({":0400000500000000FF"}),
                  "Ungültiger oder nicht unterstützter Record-Typ \"$05\" (Zeile 1)"},
        // Checksum.
        FaultCase{"DataChecksum", Lines({":0300300002337A1F", EofRecord}),
                  "Record-Prüfsumme üngültig (Zeile 1)"},
        FaultCase{"EofChecksumCountsItsData", Lines({Data30, ":01000001AAFE"}),
                  "Record-Prüfsumme üngültig (Zeile 2)"},
        FaultCase{"SegmentChecksum", Lines({":020000021000ED"}), "Record-Prüfsumme üngültig (Zeile 1)"},
        // Duplicates: a byte that is no longer the fill value.
        FaultCase{"Duplicate", Lines({Data30, HexRecord(0, 0x31, {0x33}), EofRecord}),
                  "Doppelter Eintrag, Speicherstelle $000031 überschrieben (Zeile 2)"},
        FaultCase{"DuplicateAboveSegment",
                  Lines({SegmentRecord(0x1000), HexRecord(0, 0xA, {1}), HexRecord(0, 0x8, {1, 2, 3, 4}),
                         EofRecord}),
                  "Doppelter Eintrag, Speicherstelle $01000A überschrieben (Zeile 3)"},
        FaultCase{"DuplicateBeforeChecksum", Lines({Data30, ":01003000AA00"}),
                  "Doppelter Eintrag, Speicherstelle $000030 überschrieben (Zeile 2)"},
        // Size: the record must end within the buffer.
        FaultCase{"OneBytePastEnd",
                  Lines({SegmentRecord(0x3000), HexRecord(0, 0xFFF1, std::vector<std::uint8_t>(16, 1))}),
                  "Firmware größer als 256kiB Pufferspeicher (Zeile 2)"},
        FaultCase{"FarPastEnd", Lines({SegmentRecord(0xFFFF), HexRecord(0, 0xFFFF, {1})}),
                  "Firmware größer als 256kiB Pufferspeicher (Zeile 2)"},
        FaultCase{"SizeBeforeChecksum", Lines({SegmentRecord(0x4000), ":01000000AA00"}),
                  "Firmware größer als 256kiB Pufferspeicher (Zeile 2)"},
        // Extended segment address values above $FFFF (only possible with more than two data bytes).
        FaultCase{"SegmentValueAbove16Bit", Lines({":03000002010000FA", EofRecord}),
                  "Erweiterte Segmentadresse größer als $FFFF (Zeile 1)"},
        FaultCase{"HugeSegmentValue", Lines({HexRecord(2, 0, std::vector<std::uint8_t>(200, 0xAB))}),
                  "Erweiterte Segmentadresse größer als $FFFF (Zeile 1)"}),
    [](const auto& info) { return std::string(info.param.name); });

// The used size is the highest written address plus one, here $32 + 1 = $33, and not the count of
// three bytes loaded. The neighbours $2F and $33 must still hold the fill value.
TEST(HexLoader, LoadsDataRecordAndSetsLoaded)
{
    MemoryBuffer memory(Capacity, true);
    ASSERT_EQ(Load(Lines({":0300300002337A1E", EofRecord}), memory), std::nullopt);
    EXPECT_EQ(memory.GetByte(0x30), 0x02);
    EXPECT_EQ(memory.GetByte(0x31), 0x33);
    EXPECT_EQ(memory.GetByte(0x32), 0x7A);
    EXPECT_EQ(memory.GetByte(0x2F), 0xFF);
    EXPECT_EQ(memory.GetByte(0x33), 0xFF);
    EXPECT_EQ(memory.HighestAddress, 0x32);
    EXPECT_EQ(memory.UsedSize(), 0x33);
    EXPECT_TRUE(memory.Loaded);
}

TEST(HexLoader, LowerCaseLoadsLikeUpperCase)
{
    MemoryBuffer upper(Capacity, true);
    MemoryBuffer lower(Capacity, true);
    const std::string record = HexRecord(0, 0xABCD, {0xAB, 0xCD, 0xEF, 0xFA});
    std::string lowered = record;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](char c) { return std::tolower(c); });
    ASSERT_EQ(Load(Lines({record, EofRecord}), upper), std::nullopt);
    ASSERT_EQ(Load(Lines({lowered, ":00000001ff"}), lower), std::nullopt);
    EXPECT_EQ(upper.Data, lower.Data);
    // Two buffers that both missed the data would also be equal, so one loaded byte is checked by
    // value: the third one, at $ABCD + 2.
    EXPECT_EQ(lower.GetByte(0xABCF), 0xEF);
}

// Segment value $1000 is multiplied by 16, so offset 0 lands on $10000 and address 0 stays at the
// fill value.
TEST(HexLoader, SegmentRecordMovesFollowingData)
{
    MemoryBuffer memory(Capacity, true);
    ASSERT_EQ(Load(Lines({":020000021000EC", HexRecord(0, 0, {0x55, 0x66}), EofRecord}), memory),
              std::nullopt);
    EXPECT_EQ(memory.GetByte(0x10000), 0x55);
    EXPECT_EQ(memory.GetByte(0x10001), 0x66);
    EXPECT_EQ(memory.GetByte(0), 0xFF);
    EXPECT_EQ(memory.UsedSize(), 0x10002);
}

// The address is $10000 + $FFFF = $1FFFF, and the second byte goes on to $20000. Wrapping the
// offset at 16 bits would put it at $10000 instead, which is why that byte is checked too.
TEST(HexLoader, OffsetDoesNotWrapWithinSegment)
{
    MemoryBuffer memory(Capacity, true);
    ASSERT_EQ(Load(Lines({SegmentRecord(0x1000), HexRecord(0, 0xFFFF, {0x11, 0x22}), EofRecord}), memory),
              std::nullopt);
    EXPECT_EQ(memory.GetByte(0x1FFFF), 0x11);
    EXPECT_EQ(memory.GetByte(0x20000), 0x22);
    EXPECT_EQ(memory.GetByte(0x10000), 0xFF);
}

TEST(HexLoader, SegmentValuesWithinSixteenBits)
{
    // Three data bytes whose value still fits, and a record without data (segment 0 again).
    MemoryBuffer memory(Capacity, true);
    // The data bytes 00 10 00 are read as one number, $1000, which is within $FFFF although it
    // takes three bytes. The record without data gives the value 0, so the same offset 4 is first
    // $10004 and then 4, with no duplicate.
    ASSERT_EQ(Load(Lines({":03000002001000EB", HexRecord(0, 4, {0xA1}), ":00000002FE",
                          HexRecord(0, 4, {0xB2}), EofRecord}),
                   memory),
              std::nullopt);
    EXPECT_EQ(memory.GetByte(0x10004), 0xA1);
    EXPECT_EQ(memory.GetByte(4), 0xB2);
}

// The counterpart of the OneBytePastEnd case: $3FFF0 plus 16 bytes ends exactly on $3FFFF, so a
// size check that is off by one fails here.
TEST(HexLoader, LastBufferByteLoads)
{
    MemoryBuffer memory(Capacity, true);
    ASSERT_EQ(Load(Lines({SegmentRecord(0x3000), HexRecord(0, 0xFFF0, std::vector<std::uint8_t>(16, 0x5A)),
                          EofRecord}),
                   memory),
              std::nullopt);
    EXPECT_EQ(memory.GetByte(262143), 0x5A);
    EXPECT_EQ(memory.UsedSize(), 262144);
}

// Fifteen of the 16 bytes from $3FFF1 would still fit. A used size of 0 shows that the whole range
// is checked before the first byte is stored, unlike duplicates, which are found byte by byte.
TEST(HexLoader, TooLargeRecordWritesNothingOfItself)
{
    MemoryBuffer memory(Capacity, true);
    const auto message =
        Load(Lines({SegmentRecord(0x3000), HexRecord(0, 0xFFF1, std::vector<std::uint8_t>(16, 1))}), memory);
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(memory.UsedSize(), 0);
    EXPECT_EQ(memory.GetByte(262143), 0xFF);
}

// A duplicate is recognised by the stored byte differing from $FF, not by a list of written
// addresses. Address $10 still reads $FF after the first record, so writing it again passes.
TEST(HexLoader, FillValueOverFillValueIsNoDuplicate)
{
    MemoryBuffer memory(Capacity, true);
    ASSERT_EQ(Load(Lines({HexRecord(0, 0x10, {0xFF, 0x01}), HexRecord(0, 0x10, {0xFF}), EofRecord}), memory),
              std::nullopt);
    EXPECT_EQ(memory.GetByte(0x11), 0x01);
}

TEST(HexLoader, LineBreakStyles)
{
    const std::string a = HexRecord(0, 0, {1});
    const std::string b = HexRecord(0, 1, {2});
    // CR, LF and CR LF each end a line, also when mixed in one text, and the end record may come
    // with or without a break after it.
    for (const std::string& text :
         {a + "\r" + b + "\r" + EofRecord, a + "\n" + b + "\n" + EofRecord + "\n",
          a + "\r\n" + b + "\n" + EofRecord + "\r", a + "\n" + b + "\r\n" + EofRecord})
    {
        MemoryBuffer memory(Capacity, true);
        ASSERT_EQ(Load(text, memory), std::nullopt);
        EXPECT_EQ(memory.GetByte(1), 2);
        EXPECT_EQ(memory.UsedSize(), 2);
    }
    // LF CR is two line breaks, so an empty line 2; a final break adds no line.
    MemoryBuffer memory(Capacity, true);
    EXPECT_EQ(Load(a + "\n\r" + EofRecord, memory), FileFormat(2));
    EXPECT_EQ(Load(a + "\r\n" + b + "\r\n", memory),
              "Firmware-Datei enthält keine Endmarkierung (2 Zeilen verarbeitet)");
}

// Behind the end record stand a line that is no record, an empty line, a duplicate of address 0
// and a record that is too short. Reading on to them would end the load with a fault.
TEST(HexLoader, NothingAfterEndOfFileIsRead)
{
    MemoryBuffer memory(Capacity, true);
    ASSERT_EQ(
        Load(Lines({HexRecord(0, 0, {9}), EofRecord, "garbage", "", HexRecord(0, 0, {8}), ":0400000500"}),
             memory),
        std::nullopt);
    EXPECT_EQ(memory.GetByte(0), 9);
    EXPECT_TRUE(memory.Loaded);
}

// The end record carries address $1234 and two bytes, yet nothing is stored there. Its data still
// count towards the checksum, as the EofChecksumCountsItsData case shows.
TEST(HexLoader, EndOfFileAddressAndDataAreIgnored)
{
    MemoryBuffer memory(Capacity, true);
    ASSERT_EQ(Load(Lines({HexRecord(0, 0, {9}), HexRecord(1, 0x1234, {0xAA, 0xBB})}), memory), std::nullopt);
    EXPECT_EQ(memory.UsedSize(), 1);
    EXPECT_EQ(memory.GetByte(0x1234), 0xFF);
}

TEST(HexLoader, FaultKeepsWhatWasWritten)
{
    // The checksum test comes after the bytes were stored.
    MemoryBuffer memory(Capacity, true);
    // The last digit is $1F where $1E would be right. The three bytes up to $32 are in the buffer
    // by then, so after a fault only Loaded tells that the image is not complete.
    EXPECT_EQ(Load(Lines({HexRecord(0, 0, {1}), ":0300300002337A1F"}), memory),
              "Record-Prüfsumme üngültig (Zeile 2)");
    EXPECT_EQ(memory.GetByte(0x32), 0x7A);
    EXPECT_EQ(memory.HighestAddress, 0x32);
    EXPECT_FALSE(memory.Loaded);
}

// Of the four bytes from $10 the first two are stored, the third meets the 7 at $12 and ends the
// load. The old value stays, and $13 is not reached.
TEST(HexLoader, DuplicateKeepsBytesBeforeIt)
{
    MemoryBuffer memory(Capacity, true);
    EXPECT_EQ(Load(Lines({HexRecord(0, 0x12, {7}), HexRecord(0, 0x10, {1, 2, 3, 4})}), memory),
              "Doppelter Eintrag, Speicherstelle $000012 überschrieben (Zeile 2)");
    EXPECT_EQ(memory.GetByte(0x10), 1);
    EXPECT_EQ(memory.GetByte(0x11), 2);
    EXPECT_EQ(memory.GetByte(0x12), 7);
    EXPECT_EQ(memory.GetByte(0x13), 0xFF);
    EXPECT_EQ(memory.HighestAddress, 0x12);
}

TEST(HexLoader, EachLoadStartsFromAClearedBuffer)
{
    MemoryBuffer memory(Capacity, true);
    ASSERT_EQ(Load(Lines({HexRecord(0, 0x100, {1}), EofRecord}), memory), std::nullopt);
    ASSERT_EQ(Load(Lines({HexRecord(0, 0x10, {2}), EofRecord}), memory), std::nullopt);
    EXPECT_EQ(memory.GetByte(0x100), 0xFF);
    // $10 + 1; had the highest address of the first load survived, this would be $101.
    EXPECT_EQ(memory.UsedSize(), 0x11);

    memory.ViewOutdated = 1;
    EXPECT_TRUE(Load("x", memory).has_value());
    EXPECT_EQ(memory.UsedSize(), 0);
    EXPECT_EQ(memory.ViewOutdated, 1);
}

// Address 999 is the last one here, so the second byte does not fit. The message takes its size
// from the buffer and gives it in bytes, where Capacity comes out as 256kiB.
TEST(HexLoader, SmallBufferReportsItsOwnCapacity)
{
    MemoryBuffer memory(1000, true);
    EXPECT_EQ(Load(Lines({HexRecord(0, 999, {1, 2})}), memory),
              "Firmware größer als 1000 Byte Pufferspeicher (Zeile 1)");
}

TEST(HexLoader, WithoutStrictLengthAndDuplicatesPass)
{
    MemoryBuffer memory(Capacity, true);
    // Byte count 1 with two data bytes (checksum over what is present), then an overwrite.
    ASSERT_EQ(Load(Lines({":01000000AABB55", HexRecord(0, 0, {0x11}), EofRecord}), memory, false),
              std::nullopt);
    EXPECT_EQ(memory.GetByte(0), 0x11);
    // The byte $BB is left out: a used size of 1 means nothing was stored at address 1, and the
    // checksum works out without it, $01 + $AA + $55 = $100.
    EXPECT_EQ(memory.UsedSize(), 1);
    EXPECT_TRUE(memory.Loaded);
}

// $F0 + $20 = $110 keeps $10, and $10 + $F0 = $100 keeps 0. A record is valid when all its bytes,
// the checksum included, add up to 0 in this way.
TEST(HexLoader, AddChecksumWrapsModulo256)
{
    std::uint8_t sum = 0xF0;
    AddChecksum(sum, 0x20);
    EXPECT_EQ(sum, 0x10);
    AddChecksum(sum, 0xF0);
    EXPECT_EQ(sum, 0x00);
}

} // namespace
} // namespace quarzel
