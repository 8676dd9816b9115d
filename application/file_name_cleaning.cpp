/*
 * Cleans path text without asking the disk, so links are not followed and the file need not exist.
 * A file name is decoded to code points, trimmed, encoded again and then cleaned as a path. Path
 * cleaning unifies the separators first on Windows, then resolves the parts from the end, and last
 * drops a trailing separator.
 */
#include "application/file_name_cleaning.h"

#include <cstddef>
#include <vector>

namespace quarzel
{
namespace
{

#ifdef _WIN32
constexpr bool OnWindows = true;
#else
constexpr bool OnWindows = false;
#endif

// The part that ".." never climbs above: "/", on Windows also "//server/" and "C:" or "C:/".
std::ptrdiff_t RootLength(const std::string& name)
{
    const auto length = static_cast<std::ptrdiff_t>(name.size());
    if (OnWindows && name.starts_with("//"))
    {
        // The search starts behind the two slashes: "//server/share" gives 9, the length of
        // "//server/", while "//server" is all prefix.
        const auto next = name.find('/', 2);
        return next == std::string::npos ? length : static_cast<std::ptrdiff_t>(next) + 1;
    }
    // "C:/x" gives 3 and "C:x" gives 2.
    if (OnWindows && length >= 2 && name[1] == ':')
        return length > 2 && name[2] == '/' ? 3 : 2;
    return length > 0 && name[0] == '/' ? 1 : 0;
}

// Walks the path from its end, so that each ".." drops the part before it; what ".." finds
// nothing to drop of stays at the front.
std::string NormalizeSegments(const std::string& path)
{
    const auto length = static_cast<std::ptrdiff_t>(path.size());
    // Filled from the back; used is the index of the first character written. The result fits
    // because each part written comes from the input.
    std::string out(path.size(), '\0');
    std::ptrdiff_t used = length;
    const std::ptrdiff_t prefixLength = RootLength(path);
    // From here p and i count from the end of the prefix, so no ".." can reach into it.
    const char* p = path.data() + prefixLength;
    std::ptrdiff_t i = length - 1 - prefixLength;
    std::ptrdiff_t up = 0;

    // One trailing separator is kept here, and CleanPath decides whether it goes. As out then
    // begins with "/", the last part gets no second one.
    if (i > 0 && p[i] == '/')
    {
        out[--used] = '/';
        --i;
    }
    while (i >= 0)
    {
        if (p[i] == '/')
        {
            --i;
            continue;
        }
        // At this point i stands on the last character of a part, so a dot with "/" or nothing
        // before it is a whole "." part; the dot ending "a." is not.
        if (p[i] == '.' && (i == 0 || p[i - 1] == '/'))
        {
            --i;
            continue;
        }
        // Skips the separator before ".." as well, unless ".." opens the path. Names such as "a.."
        // fail the last test and are copied as ordinary parts.
        if (i >= 1 && p[i] == '.' && p[i - 1] == '.' && (i < 2 || p[i - 2] == '/'))
        {
            ++up;
            i -= i >= 2 ? 3 : 2;
            continue;
        }
        if (up == 0 && used != length && out[used] != '/')
            out[--used] = '/';
        // Takes one part, copying it only while no ".." is pending. For "a/b/../../c", "c" is
        // copied, up rises to 2, then "b" and "a" are skipped and "c" remains.
        while (i >= 0)
        {
            if (p[i] == '/')
            {
                --i;
                break;
            }
            if (up == 0)
                out[--used] = p[i];
            --i;
        }
        if (up > 0)
            --up;
    }
    // Each ".." left over had no part to drop: "../a/../../b" ends with up at 2 and gives
    // "../../b".
    for (; up > 0; --up)
    {
        if (used != length && out[used] != '/')
            out[--used] = '/';
        out[--used] = '.';
        out[--used] = '.';
    }

    // True when the parts cancelled out: "a/.." then becomes ".", and "/a/.." becomes "/".
    const bool empty = used == length;
    if (prefixLength > 0)
    {
        // Only separators after the prefix: the prefix alone.
        if (!empty && out[used] == '/')
            ++used;
        // Copied backwards like the rest, since out grows towards its front.
        for (std::ptrdiff_t k = prefixLength - 1; k >= 0; --k)
            out[--used] = path[static_cast<std::size_t>(k)];
    }
    else if (empty || out[used] == '/')
        out[--used] = '.';
    return out.substr(static_cast<std::size_t>(used));
}

// Decodes UTF-8; a byte that starts no valid sequence gives U+FFFD.
std::vector<char32_t> Decode(const std::string& text)
{
    std::vector<char32_t> points;
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const auto continues = [&](std::size_t k, unsigned char low, unsigned char high)
    { return k < text.size() && byte(k) >= low && byte(k) <= high; };
    std::size_t i = 0;
    while (i < text.size())
    {
        const unsigned char b = byte(i);
        if (b < 0x80)
        {
            points.push_back(b);
            ++i;
            continue;
        }
        std::size_t count = 0;
        // The range of the second byte is narrowed for some lead bytes: E0 and F0 exclude overlong
        // forms, ED excludes surrogates, and F4 excludes points above U+10FFFF.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF)
            count = 1;
        else if (b >= 0xE0 && b <= 0xEF)
        {
            count = 2;
            low = b == 0xE0 ? 0xA0 : 0x80;
            high = b == 0xED ? 0x9F : 0xBF;
        }
        else if (b >= 0xF0 && b <= 0xF4)
        {
            count = 3;
            low = b == 0xF0 ? 0x90 : 0x80;
            high = b == 0xF4 ? 0x8F : 0xBF;
        }
        // The length test inside continues makes a sequence cut off by the end of the text
        // invalid.
        bool valid = count > 0 && continues(i + 1, low, high);
        for (std::size_t k = 2; valid && k <= count; ++k)
            valid = continues(i + k, 0x80, 0xBF);
        // Only the lead byte is given up and the next one is tried afresh, so E2 82 41 gives two
        // U+FFFD and then "A".
        if (!valid)
        {
            points.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The mask keeps the lead byte's payload: five bits for one following byte, four for two,
        // three for three. E2 82 AC starts with 2, goes to 0x82 and ends as U+20AC.
        char32_t point = b & (0x3F >> count);
        for (std::size_t k = 1; k <= count; ++k)
            point = (point << 6) | (byte(i + k) & 0x3F);
        points.push_back(point);
        i += count + 1;
    }
    return points;
}

// Appends one to four bytes, so U+00E9 becomes C3 A9. The points come from Decode, which yields no
// surrogates and nothing above U+10FFFF, so no check is made here.
void Encode(char32_t point, std::string& out)
{
    if (point < 0x80)
        out += static_cast<char>(point);
    else if (point < 0x800)
    {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
    else if (point < 0x10000)
    {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

// Unicode's white space: the blanks and line separators of every script.
bool IsSpace(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

} // namespace

std::string CleanPath(const std::string& path)
{
    if (path.empty())
        return path;
    std::string name = path;
    if (OnWindows)
        for (char& c : name)
            if (c == '\\')
                c = '/';
    std::string clean = NormalizeSegments(name);
    // A lone "/" stays. "C:/" stays too, because "C:" without the separator means the current
    // folder of that drive.
    if (clean.size() > 1 && clean.back() == '/' && !(OnWindows && clean.size() == 3 && clean[1] == ':'))
        clean.pop_back();
    return clean;
}

// Trims by code point because a blank such as U+00A0 takes several bytes. The text is encoded
// again even when nothing is cut, which puts U+FFFD in place of invalid bytes.
std::string CleanFileName(const std::string& name)
{
    const std::vector<char32_t> points = Decode(name);
    std::size_t begin = 0;
    std::size_t end = points.size();
    while (begin < end && IsSpace(points[begin]))
        ++begin;
    while (end > begin && IsSpace(points[end - 1]))
        --end;
    std::string trimmed;
    for (std::size_t i = begin; i < end; ++i)
        Encode(points[i], trimmed);
    return trimmed.empty() ? std::string() : CleanPath(trimmed);
}

} // namespace quarzel
