/*
 * Writes bytes as decimal or two-digit upper-case hex text: 10 and 255 become "10 255" or "0A FF",
 * and "0AFF" unseparated. Both forms share one loop and differ only in the format string.
 */
#include "tools/byte_list.h"

#include <cstdio>

namespace quarzel
{
namespace
{

std::string Join(bool separated, const ByteList& list, const char* format)
{
    std::string text;
    char buf[8];
    for (std::uint8_t b : list)
    {
        std::snprintf(buf, sizeof buf, format, static_cast<unsigned>(b));
        text += buf;
        if (separated)
            text += ' ';
    }
    // An empty list has no trailing blank to remove.
    if (separated && !text.empty())
        text.pop_back();
    return text;
}

} // namespace

std::string ByteListToDec(bool separated, const ByteList& list)
{
    return Join(separated, list, "%u");
}

std::string ByteListToHex(bool separated, const ByteList& list)
{
    return Join(separated, list, "%02X");
}

} // namespace quarzel
