/*
 * Makes text fit for a terminal: line ends, control characters and column widths. TerminalText
 * removes carriage returns before it escapes what is left, and FitToWidth and PadToWidth both
 * measure with DisplayWidth.
 */
#include "cli/display_text.h"

namespace quarzel::cli
{

std::string WithoutCarriageReturns(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    // A single pass: CR CR LF comes out as CR LF, and a lone CR stays.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out += text[i];
    return out;
}

std::string TerminalText(std::string text)
{
    std::string::size_type at;
    // Searching again after each erase turns CR CR LF into one LF; a lone CR is left to be escaped
    // as \x0d.
    while ((at = text.find("\r\n")) != std::string::npos)
        text.erase(at, 1);
    return EscapeControls(text);
}

std::string EscapeControls(const std::string& text, bool keepLines)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
    {
        // A signed char would make UTF-8 bytes from 0x80 up negative, and they would be escaped.
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 0x20 && u != 0x7F) || (keepLines && (c == '\n' || c == '\t')))
        {
            out += c;
            continue;
        }
        static constexpr char Digits[] = "0123456789abcdef";
        out += "\\x";
        out += Digits[u >> 4];
        out += Digits[u & 0x0F];
    }
    return out;
}

namespace
{

bool Continuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

std::size_t DisplayWidth(const std::string& text)
{
    std::size_t width = 0;
    for (const char c : text)
        width += Continuation(c) ? 0 : 1;
    return width;
}

std::string FitToWidth(const std::string& text, std::size_t width)
{
    if (DisplayWidth(text) <= width)
        return text;
    // There is no room for the ellipsis, and width - 1 below would wrap around.
    if (width == 0)
        return {};
    std::size_t columns = 0;
    std::size_t end = 0;
    while (end < text.size())
    {
        std::size_t next = end + 1;
        while (next < text.size() && Continuation(text[next]))
            ++next;
        // The last column is kept for the ellipsis: "abcdefg" at width 5 becomes four letters and
        // the ellipsis.
        if (columns + 1 > width - 1)
            break;
        ++columns;
        end = next;
    }
    return text.substr(0, end) + "\u2026";
}

std::string PadToWidth(const std::string& text, std::size_t width, bool right)
{
    const std::size_t used = DisplayWidth(text);
    // Longer text is returned uncut; the subtraction below would wrap for it.
    if (used >= width)
        return text;
    const std::string fill(width - used, ' ');
    return right ? fill + text : text + fill;
}

} // namespace quarzel::cli
