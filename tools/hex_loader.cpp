#include "tools/hex_loader.h"

#include "i18n/catalogue.h"
#include "i18n/exception.h"
#include "i18n/format.h"
#include "i18n/messages.h"
#include "tools/prefault_pages.h"
#include "tools/regular_file.h"
#include "tools/text_conversions.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

namespace quarzel
{
namespace
{

constexpr std::uint8_t NoDigit = 0xFF;

// Digit values for both cases: the record matcher works on the upper-cased line, so "a".."f" count.
constexpr std::array<std::uint8_t, 256> MakeHexTable()
{
    std::array<std::uint8_t, 256> table{};
    for (auto& v : table)
        v = NoDigit;
    for (int c = '0'; c <= '9'; ++c)
        table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c)
    {
        table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'A' + 10);
        table[static_cast<std::size_t>(c - 'A' + 'a')] = static_cast<std::uint8_t>(c - 'A' + 10);
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> HexValue = MakeHexTable();

inline std::uint8_t Digit(char c)
{
    return HexValue[static_cast<unsigned char>(c)];
}

inline std::uint8_t HexByte(const char* p)
{
    return static_cast<std::uint8_t>((Digit(p[0]) << 4) | Digit(p[1]));
}

[[noreturn]] void Fail(MessageId id, std::initializer_list<FormatArg> args)
{
    throw Exception(Format(id, args));
}

inline void RaiseHighest(MemoryBuffer& memory, long long address)
{
    if (address > memory.HighestAddress)
        memory.HighestAddress = static_cast<std::int32_t>(address);
}

// Loader state carried from line to line, and from one piece of the file to the next.
struct LoadState
{
    MemoryBuffer& memory;
    bool strict;
    long long line = 1;
    std::uint16_t segment = 0;
    bool endSeen = false;
};

// One pass over the complete lines in [pos, end): each line is matched against
// ^:([\dA-F]{2})([\dA-F]{4})(0[0-5])(([\dA-F]{2})*)([\dA-F]{2})$ by hand (no backtracking, no
// recursion, so a line of any length is safe), then interpreted in place without copying.
// Returns where the first incomplete line starts; with `final` the text ends at `end`, so every
// line is complete. Stops after the end-of-file record.
const char* ParseLines(LoadState& state, const char* pos, const char* const end, bool final)
{
    MemoryBuffer& memory = state.memory;
    const bool strict = state.strict;
    const long long capacity = memory.Capacity();

    while (!state.endSeen && pos != end)
    {
        const long long line = state.line;
        if (*pos != ':')
            Fail(msg::rserrfileformat, {line});
        const char* const digits = pos + 1;
        const char* stop = digits;
        while (stop != end && Digit(*stop) != NoDigit)
            ++stop;
        // The rest of the line (or whether LF follows CR) is still to be read.
        if (!final && (stop == end || (*stop == '\r' && stop + 1 == end)))
            return pos;
        const std::size_t digitCount = static_cast<std::size_t>(stop - digits);
        // Whole line: the first non-digit must be the line break; then count, address, type "0[0-5]",
        // an even number of data digits and the checksum.
        if ((stop != end && *stop != '\r' && *stop != '\n') || digitCount < 10 || (digitCount & 1) != 0 ||
            digits[6] != '0' || digits[7] > '5')
            Fail(msg::rserrfileformat, {line});

        const std::uint8_t byteCount = HexByte(digits);
        const std::uint8_t addressHigh = HexByte(digits + 2);
        const std::uint8_t addressLow = HexByte(digits + 4);
        const std::uint8_t recordType = Digit(digits[7]);
        const char* const field = digits + 8;
        const std::size_t fieldDigits = digitCount - 10;
        const std::uint8_t checksum = HexByte(stop - 2);

        if (strict && fieldDigits != 2u * byteCount)
            Fail(msg::rserrrecordlength, {static_cast<long long>(fieldDigits), 2 * byteCount, line});

        std::uint8_t sum = 0;
        const long long base = static_cast<long long>(state.segment) * 16 + ((addressHigh << 8) | addressLow);
        switch (recordType)
        {
        case 0:
        {
            if (base + byteCount > capacity)
                Fail(msg::rserrtoolarge, {FormatByteCount(memory.Capacity(), true), line});
            const std::size_t n = strict ? byteCount : std::min<std::size_t>(byteCount, fieldDigits / 2);
            if (n == 0)
                break;
            // Same effect as SetByte per byte; the range was checked for the whole record above.
            std::uint8_t* const target = memory.Data.data() + base;
            for (std::size_t i = 0; i < n; ++i)
            {
                const std::uint8_t value = HexByte(field + 2 * i);
                AddChecksum(sum, value);
                if (strict && target[i] != MemoryBuffer::FillValue)
                {
                    if (i > 0)
                        RaiseHighest(memory, base + static_cast<long long>(i) - 1);
                    Fail(msg::rserrrecordduplicate, {base + static_cast<long long>(i), line});
                }
                target[i] = value;
            }
            RaiseHighest(memory, base + static_cast<long long>(n) - 1);
            break;
        }
        case 1:
            state.endSeen = true;
            for (std::size_t i = 0; i < fieldDigits; i += 2)
                AddChecksum(sum, HexByte(field + i));
            break;
        case 2:
        {
            // All data digits form one number; leading zeros never raise it, so it only grows.
            std::uint32_t value = 0;
            for (std::size_t i = 0; i < fieldDigits; ++i)
            {
                value = (value << 4) | Digit(field[i]);
                if (value > 0xFFFF)
                    Fail(msg::rserrsegmentrange, {line});
            }
            state.segment = static_cast<std::uint16_t>(value);
            AddChecksum(sum, static_cast<std::uint8_t>(value & 0xFF));
            AddChecksum(sum, static_cast<std::uint8_t>(value >> 8));
            break;
        }
        default:
            Fail(msg::rserrrecordinvalid, {static_cast<int>(recordType), line});
        }

        AddChecksum(sum, byteCount);
        AddChecksum(sum, addressLow);
        AddChecksum(sum, addressHigh);
        AddChecksum(sum, recordType);
        AddChecksum(sum, checksum);
        if (sum != 0)
            Fail(msg::rserrrecordchecksum, {line});
        ++state.line;

        // Past the line break: CR LF, LF or CR.
        pos = stop;
        if (pos != end)
        {
            if (*pos == '\r' && pos + 1 != end && pos[1] == '\n')
                pos += 2;
            else
                ++pos;
        }
    }

    return pos;
}

// After the last line: an end-of-file record and at least one data byte make a loaded image.
void Finish(const LoadState& state)
{
    const long long examined = state.line - 1;
    if (!state.endSeen)
        Fail(msg::rserrnoeof, {examined});
    if (state.memory.UsedSize() == 0)
        Fail(msg::rserrnocontent, {examined});
    state.memory.Loaded = true;
}

[[noreturn]] void ThrowReadError(const std::string& fileName, int error)
{
    throw Exception(Format(msg::rserrfileread, {fileName, std::generic_category().message(error)}));
}

// Longest line a record can be: ":" and 10 + 2 x 255 digits.
constexpr std::size_t MaxRecordChars = 1 + 10 + 2 * 255;

// A line longer than any record (ParseLines left it incomplete: ":" and hex digits so far). It is
// read to its end without being kept, so memory stays bounded whatever its length, and fails as the
// whole line would: with the length message when it is a line of hex digits that matches the record
// pattern, else with the format message.
[[noreturn]] void FailLongLine(const LoadState& state, const char* line, std::size_t used, std::FILE* file,
                               char* buffer, std::size_t capacity, const std::string& fileName)
{
    const std::uint8_t byteCount = HexByte(line + 1);
    const bool typeMatches = line[7] == '0' && line[8] <= '5';
    std::uint64_t digitCount = used - 1;
    bool ended = line[used - 1] == '\r';
    if (ended)
        --digitCount;
    while (!ended)
    {
        const std::size_t got = std::fread(buffer, 1, capacity, file);
        if (got < capacity && std::ferror(file))
            ThrowReadError(fileName, errno != 0 ? errno : EIO);
        std::size_t i = 0;
        while (i < got && Digit(buffer[i]) != NoDigit)
            ++i;
        digitCount += i;
        if (i < got)
        {
            if (buffer[i] != '\r' && buffer[i] != '\n')
                Fail(msg::rserrfileformat, {state.line});
            ended = true;
        }
        else if (got < capacity)
        {
            ended = true;
        }
    }
    if (!typeMatches || (digitCount & 1) != 0 || !state.strict)
        Fail(msg::rserrfileformat, {state.line});
    Fail(msg::rserrrecordlength,
         {static_cast<long long>(digitCount - 10), 2 * static_cast<int>(byteCount), state.line});
}

// Reads the file piece by piece into one small buffer that stays in the cache, and parses each
// piece's complete lines at once; a line that is not complete yet moves to the buffer's start.
// Nothing after the end-of-file record is read. Others may read the file meanwhile but not write it.
void LoadFromFile(std::FILE* file, const std::string& fileName, LoadState& state)
{
    constexpr std::size_t capacity = 64 * 1024;
    static_assert(capacity > 2 * (MaxRecordChars + 2), "a whole record and its line break fit in half");
    std::unique_ptr<char[]> buffer(new char[capacity]);
    PrefaultPages(buffer.get(), capacity);
    std::size_t used = 0;
    for (;;)
    {
        const std::size_t wanted = capacity - used;
        const std::size_t got = std::fread(buffer.get() + used, 1, wanted, file);
        used += got;
        if (got < wanted && std::ferror(file))
            ThrowReadError(fileName, errno != 0 ? errno : EIO);
        // fread stops short only at the end of the file.
        const bool final = got < wanted;
        const char* const rest = ParseLines(state, buffer.get(), buffer.get() + used, final);
        if (final || state.endSeen)
            break;
        used = static_cast<std::size_t>(buffer.get() + used - rest);
        std::memmove(buffer.get(), rest, used);
        // CR LF after the longest record is the most an unfinished line may hold.
        if (used > MaxRecordChars + 1)
            FailLongLine(state, buffer.get(), used, file, buffer.get(), capacity, fileName);
    }
}

} // namespace

void LoadHexFile(const std::string& fileName, MemoryBuffer& memory, bool strict)
{
    const RegularFile file(fileName);
    switch (file.Status())
    {
    case RegularFile::Result::Opened:
        break;
    case RegularFile::Result::Missing:
    case RegularFile::Result::Directory:
        throw Exception(i18n::Text(msg::rserrfilemissing));
    case RegularFile::Result::NotRegular:
        Fail(msg::rserrnotregularfile, {fileName});
    case RegularFile::Result::Failed:
        ThrowReadError(fileName, file.Error());
    }

    memory.Clear();
    LoadState state{memory, strict};
    LoadFromFile(file.Handle(), fileName, state);
    Finish(state);
}

void LoadHexText(std::string_view text, MemoryBuffer& memory, bool strict)
{
    memory.Clear();
    LoadState state{memory, strict};
    ParseLines(state, text.data(), text.data() + text.size(), true);
    Finish(state);
}

} // namespace quarzel
