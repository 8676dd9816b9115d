#include "tools/hex_loader.h"

#include "i18n/catalogue.h"
#include "i18n/exception.h"
#include "i18n/format.h"
#include "i18n/messages.h"
#include "tools/prefault_pages.h"
#include "tools/text_conversions.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#ifdef _WIN32
#include <share.h>
#endif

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

inline void RaiseHighest(TMemoryBuffer& memory, long long address)
{
    if (address > memory.HighestAddress)
        memory.HighestAddress = static_cast<std::int32_t>(address);
}

// One pass over the text: each line is matched against
// ^:([\dA-F]{2})([\dA-F]{4})(0[0-5])(([\dA-F]{2})*)([\dA-F]{2})$ by hand (no backtracking, no
// recursion, so a line of any length is safe), then interpreted in place without copying.
void ParseHexText(std::string_view text, TMemoryBuffer& memory, bool strict)
{
    const char* pos = text.data();
    const char* const end = pos + text.size();
    long long line = 1;
    std::uint16_t segment = 0;
    bool endSeen = false;
    const long long capacity = memory.Capacity();

    while (!endSeen && pos != end)
    {
        if (*pos != ':')
            Fail(msg::rserrfileformat, {line});
        const char* const digits = pos + 1;
        const char* stop = digits;
        while (stop != end && Digit(*stop) != NoDigit)
            ++stop;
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
        const long long base = static_cast<long long>(segment) * 16 + ((addressHigh << 8) | addressLow);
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
                if (strict && target[i] != TMemoryBuffer::FillValue)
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
            endSeen = true;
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
            segment = static_cast<std::uint16_t>(value);
            AddChecksum(sum, static_cast<std::uint8_t>(segment & 0xFF));
            AddChecksum(sum, static_cast<std::uint8_t>(segment >> 8));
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
        ++line;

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

    const long long examined = line - 1;
    if (!endSeen)
        Fail(msg::rserrnoeof, {examined});
    if (memory.UsedSize() == 0)
        Fail(msg::rserrnocontent, {examined});
    memory.Loaded = true;
}

std::filesystem::path PathFromUtf8(const std::string& name)
{
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

[[noreturn]] void ThrowReadError(const std::string& fileName, int error)
{
    throw Exception(Format("Datei \"%s\" kann nicht gelesen werden: %s",
                           {fileName, std::generic_category().message(error)}));
}

// The file's bytes, read in one piece.
struct FileBytes
{
    std::unique_ptr<char[]> data;
    std::size_t size = 0;

    std::string_view View() const { return {data.get(), size}; }
};

// Others may read the file meanwhile but not write it.
FileBytes ReadWholeFile(const std::filesystem::path& path, const std::string& fileName)
{
#ifdef _WIN32
    std::FILE* file = _wfsopen(path.c_str(), L"rb", _SH_DENYWR);
#else
    std::FILE* file = std::fopen(path.c_str(), "rb");
#endif
    if (file == nullptr)
        ThrowReadError(fileName, errno);
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> guard(file, &std::fclose);

    std::error_code ec;
    const auto expected = std::filesystem::file_size(path, ec);
    // One byte more than expected, so the first read already reaches the end of the file.
    std::size_t capacity = ec ? 65536 : static_cast<std::size_t>(expected) + 1;
    FileBytes bytes{std::unique_ptr<char[]>(new char[capacity]), 0};
    PrefaultPages(bytes.data.get(), capacity);
    for (;;)
    {
        if (bytes.size == capacity)
        {
            capacity *= 2;
            std::unique_ptr<char[]> larger(new char[capacity]);
            PrefaultPages(larger.get(), capacity);
            std::memcpy(larger.get(), bytes.data.get(), bytes.size);
            bytes.data = std::move(larger);
        }
        const std::size_t got = std::fread(bytes.data.get() + bytes.size, 1, capacity - bytes.size, file);
        bytes.size += got;
        if (got == 0)
        {
            if (std::ferror(file))
                ThrowReadError(fileName, errno != 0 ? errno : EIO);
            break;
        }
    }
    return bytes;
}

} // namespace

void LoadHexFile(const std::string& fileName, TMemoryBuffer& memory, bool strict)
{
    const std::filesystem::path path = PathFromUtf8(fileName);
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (fileName.empty() || !std::filesystem::exists(status) || std::filesystem::is_directory(status))
        throw Exception(i18n::Text(msg::rserrfilemissing));

    memory.Clear();
    const FileBytes bytes = ReadWholeFile(path, fileName);
    ParseHexText(bytes.View(), memory, strict);
}

void LoadHexText(std::string_view text, TMemoryBuffer& memory, bool strict)
{
    memory.Clear();
    ParseHexText(text, memory, strict);
}

} // namespace quarzel
