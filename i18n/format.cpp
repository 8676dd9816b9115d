/*
 * Fills printf-like texts from typed arguments, and lists a text's directives so that two texts
 * can be compared. Format copies plain characters, reads each directive as flag, width, precision
 * and letter, builds a body from the next argument and hands it to Pad. FormatDirectives walks the
 * same grammar without arguments, so a change to the grammar must be made in both.
 */
#include "i18n/format.h"

#include "i18n/catalogue.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace quarzel
{
namespace
{

// A width only widens: a body as long or longer passes through uncut.
std::string Pad(std::string body, int width, bool left)
{
    if (width > 0 && static_cast<int>(body.size()) < width)
    {
        const std::string fill(static_cast<std::size_t>(width) - body.size(), ' ');
        body = left ? body + fill : fill + body;
    }
    return body;
}

std::string Digits(std::uint64_t v, unsigned base)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    // Runs at least once, so 0 gives "0". The lowest digit comes first and later ones go in front:
    // 26 in base 16 gives A, then 1, so "1A".
    do
    {
        s.insert(s.begin(), digits[v % base]);
        v /= base;
    } while (v != 0);
    return s;
}

std::int64_t AsInteger(const FormatArg& a)
{
    if (const auto* i = std::get_if<std::int64_t>(&a.value()))
        return *i;
    throw std::invalid_argument("Format: integer argument expected");
}

} // namespace

std::string Format(std::string_view fmt, std::initializer_list<FormatArg> args)
{
    std::vector<const FormatArg*> list;
    for (const auto& a : args)
        list.push_back(&a);
    std::size_t next = 0;
    // Arguments go left to right, one for each directive; "%%" takes none.
    auto take = [&]() -> const FormatArg&
    {
        if (next >= list.size())
            throw std::invalid_argument("Format: too few arguments");
        return *list[next++];
    };

    std::string out;
    out.reserve(fmt.size() + 32);
    for (std::size_t i = 0; i < fmt.size(); ++i)
    {
        const char c = fmt[i];
        if (c != '%')
        {
            out += c;
            continue;
        }
        if (++i >= fmt.size())
            throw std::invalid_argument("Format: lone % at the end");
        if (fmt[i] == '%')
        {
            out += '%';
            continue;
        }
        bool left = false;
        if (fmt[i] == '-')
        {
            left = true;
            ++i;
        }
        int width = 0;
        while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9')
            width = width * 10 + (fmt[i++] - '0');
        // -1 means no precision was given, which differs from 0: "%f" prints two decimals, "%.f"
        // prints none.
        int precision = -1;
        if (i < fmt.size() && fmt[i] == '.')
        {
            precision = 0;
            ++i;
            while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9')
                precision = precision * 10 + (fmt[i++] - '0');
        }
        if (i >= fmt.size())
            throw std::invalid_argument("Format: incomplete directive");
        // Setting bit 0x20 makes a capital letter small, so "%X" and "%x" reach the same case.
        const char conv = static_cast<char>(fmt[i] | 0x20);
        std::string body;
        switch (conv)
        {
        case 's':
        {
            const auto* s = std::get_if<std::string>(&take().value());
            if (!s)
                throw std::invalid_argument("Format: string argument expected");
            body = (precision >= 0 && static_cast<std::size_t>(precision) < s->size())
                       ? s->substr(0, static_cast<std::size_t>(precision))
                       : *s;
            break;
        }
        case 'd':
        case 'u':
        {
            const std::int64_t v = AsInteger(take());
            // Negating as unsigned also works for the smallest 64-bit value, whose positive
            // counterpart does not fit in int64_t.
            std::string digits =
                Digits(v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v), 10);
            // Zeros go in before the sign is added, so -5 with "%.3d" gives "-005".
            if (precision > static_cast<int>(digits.size()))
                digits.insert(0, static_cast<std::size_t>(precision) - digits.size(), '0');
            body = (v < 0 ? "-" : "") + digits;
            break;
        }
        case 'x':
        {
            const std::int64_t v = AsInteger(take());
            // Negative values print as their 32-bit (or 64-bit) two's complement.
            const std::uint64_t u =
                (v < 0 && v >= INT32_MIN) ? static_cast<std::uint32_t>(v) : static_cast<std::uint64_t>(v);
            // -1 arrives here as 32 set bits and gives "FFFFFFFF"; a value below INT32_MIN keeps
            // all 64 bits and gives sixteen digits.
            body = Digits(u, 16);
            if (precision > static_cast<int>(body.size()))
                body.insert(0, static_cast<std::size_t>(precision) - body.size(), '0');
            break;
        }
        case 'f':
        {
            const FormatArg& a = take();
            double v = 0;
            if (const auto* d = std::get_if<double>(&a.value()))
                v = *d;
            else if (const auto* n = std::get_if<std::int64_t>(&a.value()))
                v = static_cast<double>(*n);
            else
                throw std::invalid_argument("Format: number argument expected");
            char buf[512];
            // snprintf cuts the text at 511 characters, however large the precision.
            std::snprintf(buf, sizeof buf, "%.*f", precision < 0 ? 2 : precision, v);
            body = buf;
            break;
        }
        default:
            throw std::invalid_argument("Format: unknown directive");
        }
        out += Pad(std::move(body), width, left);
    }
    return out;
}

std::string Format(MessageId id, std::initializer_list<FormatArg> args)
{
    return Format(i18n::Text(id), args);
}

std::vector<std::string> FormatDirectives(std::string_view format)
{
    std::vector<std::string> directives;
    for (std::size_t i = 0; i < format.size(); ++i)
    {
        if (format[i] != '%')
            continue;
        // start stays on the percent sign while i moves on. For "%%" the loop's own step then
        // skips the second sign, so it cannot open a directive.
        const std::size_t start = i++;
        if (i < format.size() && format[i] == '%')
            continue;
        // Flag, width, precision: the same grammar Format reads.
        if (i < format.size() && format[i] == '-')
            ++i;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9')
            ++i;
        if (i < format.size() && format[i] == '.')
            for (++i; i < format.size() && format[i] >= '0' && format[i] <= '9';)
                ++i;
        // Width and precision belong to the entry, so "%5d" does not match "%d". In "%.6x" i stops
        // at 3 and four characters are taken.
        directives.emplace_back(format.substr(start, i < format.size() ? i + 1 - start : i - start));
    }
    return directives;
}

std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        // The break goes before each line but the first, so none trails and an empty list gives an
        // empty text.
        if (i > 0)
            text += LineBreak;
        text += lines[i];
    }
    return text;
}

} // namespace quarzel
