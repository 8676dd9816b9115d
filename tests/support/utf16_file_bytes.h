#pragma once

#include <string>

namespace quarzel::test
{

// The bytes of a text file saved as UTF-16 with a byte order mark, as Windows editors write
// "Unicode" files.
inline std::string Utf16FileBytes(const std::u16string& text, bool bigEndian)
{
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : text)
    {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

} // namespace quarzel::test
