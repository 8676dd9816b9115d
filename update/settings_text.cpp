/*
 * Loads the bytes of a settings file and prepares text from it for use. ReadSettingsText converts
 * to UTF-8 only when the file starts with a UTF-16 byte order mark; other bytes come back
 * unchanged, so a UTF-8 mark is left for SettingsLines to skip and a single-byte encoding for
 * SettingsValueText to convert. HasKnownSettingsSection builds on SettingsLines to tell whether a
 * text has a section header it recognises.
 */
#include "update/settings_text.h"

#include "i18n/catalogue.h"
#include "i18n/exception.h"
#include "i18n/format.h"
#include "tools/regular_file.h"
#include "tools/text_conversions.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace quarzel
{

namespace
{

// The range of c sets the number of bytes, and each byte after the first carries six bits: U+20AC
// becomes E2 82 AC. The caller must pass a valid code point, as nothing is checked here.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80)
        out += static_cast<char>(c);
    else if (c < 0x800)
    {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsUtf8(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size())
    {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t follow = 0;
        char32_t c = 0;
        char32_t least = 0;
        if (b < 0x80)
        {
            ++i;
            continue;
        }
        // The lead byte gives the number of following bytes, its own payload bits and the smallest
        // value that needs this length. C0 80 decodes to 0, below 0x80, and is refused as
        // overlong.
        if ((b & 0xE0) == 0xC0)
            follow = 1, c = b & 0x1F, least = 0x80;
        else if ((b & 0xF0) == 0xE0)
            follow = 2, c = b & 0x0F, least = 0x800;
        else if ((b & 0xF8) == 0xF0)
            follow = 3, c = b & 0x07, least = 0x10000;
        else
            return false;
        // i + follow is the sequence's last index, so a sequence cut off by the end of the text is
        // refused before it is read.
        if (i + follow >= text.size())
            return false;
        for (std::size_t k = 1; k <= follow; ++k)
        {
            const auto f = static_cast<unsigned char>(text[i + k]);
            if ((f & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (f & 0x3F);
        }
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        i += follow + 1;
    }
    return true;
}

// The text after a UTF-16 byte order mark as UTF-8; nullopt for an odd length or a surrogate
// without its partner.
std::optional<std::string> Utf16ToUtf8(const std::string& bytes, bool bigEndian)
{
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    const auto unit = [&](std::size_t at)
    {
        const auto first = static_cast<unsigned char>(bytes[at]);
        const auto second = static_cast<unsigned char>(bytes[at + 1]);
        return static_cast<char32_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    };
    std::string out;
    out.reserve(bytes.size());
    // Starts at 2 to step over the byte order mark.
    for (std::size_t at = 2; at < bytes.size(); at += 2)
    {
        char32_t c = unit(at);
        if (c >= 0xDC00 && c <= 0xDFFF)
            return std::nullopt;
        if (c >= 0xD800 && c <= 0xDBFF)
        {
            if (at + 2 >= bytes.size())
                return std::nullopt;
            const char32_t low = unit(at + 2);
            if (low < 0xDC00 || low > 0xDFFF)
                return std::nullopt;
            // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            // The extra step of at skips the second half.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            at += 2;
        }
        AppendUtf8(out, c);
    }
    return out;
}

// Code page 1252 from 0x80 to 0x9F; its five unassigned bytes stand for the C1 controls as in
// Latin-1, so every byte has a character.
constexpr char16_t Cp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                     0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

std::optional<std::string> ReadSettingsText(const std::string& fileName)
{
    const RegularFile file(fileName);
    switch (file.Status())
    {
    case RegularFile::Result::Opened:
        break;
    case RegularFile::Result::Missing:
        return std::nullopt;
    case RegularFile::Result::NotRegular:
        throw Exception(Format(msg::rserrnotregularfile, {NativeSeparators(fileName)}));
    case RegularFile::Result::Directory:
    case RegularFile::Result::Failed:
        throw Exception(i18n::Text(msg::rserrfileload));
    }
    const Exception tooLarge(Format(
        msg::rserrsettingstoolarge,
        {FormatByteCount(static_cast<std::int32_t>(MaxSettingsFileSize), true), NativeSeparators(fileName)}));
    if (file.Size() > MaxSettingsFileSize)
        throw tooLarge;

    std::string text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.Handle())) > 0)
    {
        text.append(buffer, n);
        // It may grow while it is read.
        if (text.size() > MaxSettingsFileSize)
            throw tooLarge;
    }
    // fread returns 0 at the end and on an error alike, so a partly read file is told apart only
    // here.
    if (std::ferror(file.Handle()) != 0)
        throw Exception(i18n::Text(msg::rserrfileload));
    // A text shorter than two bytes simply compares unequal.
    const bool littleEndian = text.compare(0, 2, "\xFF\xFE") == 0;
    if (littleEndian || text.compare(0, 2, "\xFE\xFF") == 0)
    {
        // Editors on Windows save as "Unicode"; what does not decode is not read, so not overwritten.
        std::optional<std::string> utf8 = Utf16ToUtf8(text, !littleEndian);
        if (!utf8)
            throw Exception(i18n::Text(msg::rserrfileload));
        return utf8;
    }
    return text;
}

std::string SettingsValueText(const std::string& bytes)
{
    // The choice is made for the whole string: a single malformed sequence makes every byte count
    // as code page 1252, where 0x80 becomes U+20AC and bytes from 0xA0 up keep their value as code
    // point.
    if (IsUtf8(bytes))
        return bytes;
    std::string text;
    for (const char byte : bytes)
    {
        const auto b = static_cast<unsigned char>(byte);
        AppendUtf8(text, b >= 0x80 && b < 0xA0 ? Cp1252High[b - 0x80] : b);
    }
    return text;
}

std::vector<std::string> SettingsLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t pos = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (pos < text.size())
    {
        auto end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
        // CR LF counts as one line end, while a lone CR or LF also ends a line. The text a, CR LF,
        // CR LF, b gives a, an empty line and b; a final line end adds no empty line.
        if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n')
            ++pos;
    }
    return lines;
}

bool HasKnownSettingsSection(const std::string& text)
{
    // These must be in lower case, because the name from the file is lowered before the
    // comparison.
    static const char* const Known[] = {"quarzel", "advanced", "paketmode"};
    for (const std::string& raw : SettingsLines(text))
    {
        const std::string line = TrimControlChars(raw);
        const auto close = line.find(']');
        if (line.empty() || line[0] != '[' || close == std::string::npos)
            continue;
        std::string name = TrimControlChars(line.substr(1, close - 1));
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (std::find(std::begin(Known), std::end(Known), name) != std::end(Known))
            return true;
    }
    return false;
}

} // namespace quarzel
