/*
 * Converts between user-facing texts and values: byte counts, keys written as hexadecimal items,
 * and paths. HexKeyToText works in two steps: SplitItems cuts the text at "$" and blanks, then
 * HexItemValue reads each item, which must fit in one byte.
 */
#include "tools/text_conversions.h"

#include "i18n/exception.h"
#include "i18n/format.h"
#include "i18n/messages.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace quarzel
{
namespace
{

constexpr char Delimiter = '$';
constexpr char Quote = '"';

bool IsSeparator(char c)
{
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would count
    // as separators.
    return static_cast<unsigned char>(c) <= ' ';
}

// Splits a delimited text: delimiter "$", double quotes around items that hold blanks or "$",
// characters up to code 32 separate items as well.
std::vector<std::string> SplitItems(const std::string& text)
{
    std::vector<std::string> items;
    const std::size_t n = text.size();
    std::size_t i = 0;
    bool notFirst = false;
    while (i < n)
    {
        // The "$" that ended the previous item is skipped here, at the start of the next round. A
        // leading "$" is not skipped in the first round and ends an empty item: "$41$42" splits
        // into "", "41" and "42".
        if (notFirst && text[i] == Delimiter)
            ++i;
        while (i < n && IsSeparator(text[i]))
            ++i;
        if (i < n)
        {
            std::string item;
            if (text[i] == Quote)
            {
                ++i;
                while (i < n)
                {
                    if (text[i] == Quote)
                    {
                        // Inside quotes a doubled quote stands for one quote character, and a
                        // single one closes the item. If none closes it, the item runs to the end
                        // of the text.
                        if (i + 1 < n && text[i + 1] == Quote)
                        {
                            item += Quote;
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    item += text[i++];
                }
            }
            else
            {
                const std::size_t start = i;
                while (i < n && !IsSeparator(text[i]) && text[i] != Delimiter)
                    ++i;
                item = text.substr(start, i - start);
            }
            items.push_back(std::move(item));
        }
        else if (notFirst)
        {
            // A "$" followed only by separators still ends an (empty) item.
            items.emplace_back();
        }
        while (i < n && IsSeparator(text[i]))
            ++i;
        notFirst = true;
    }
    return items;
}

// "$" + item as a hexadecimal number of at most 32 bits; no sign, no blanks.
std::optional<std::uint32_t> HexItemValue(const std::string& item)
{
    if (item.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : item)
    {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else
            return std::nullopt;
        value = value * 16 + digit;
        // Checked after each digit, so the 64-bit value cannot wrap however long the item is;
        // leading zeros do no harm.
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace

std::string FormatByteCount(std::int32_t count, bool withUnit)
{
    if (count < 1024)
        return withUnit ? Format(msg::rsbytecount, {count}) : std::to_string(count);
    // count / 1024 rounded to the nearest integer, ties to even; exact in integers.
    std::int32_t kib = count / 1024;
    const std::int32_t rest = count % 1024;
    // 1536 is 1 rest 512, and the odd 1 goes up to 2; 2560 is 2 rest 512, and the even 2 stays.
    if (rest > 512 || (rest == 512 && (kib & 1) != 0))
        ++kib;
    return std::to_string(kib) + (withUnit ? "kiB" : "");
}

std::string HexKeyToText(const std::string& text)
{
    std::string result;
    for (const std::string& item : SplitItems(text))
    {
        const auto value = HexItemValue(item);
        if (!value)
        {
            // Empty items are passed over, among them the one that a leading "$" produces. Thus
            // "$41$42" gives the two characters "AB".
            if (item.empty())
                continue;
            throw Exception(Format(msg::rserrnotnumber, {item}));
        }
        // "1FF" is a number but too large for a byte, so it fails here; an item above 32 bits has
        // already failed as not a number.
        if (*value > 255)
            throw Exception(Format(msg::rserrrangebyte, {item}));
        result += static_cast<char>(*value);
    }
    return result;
}

std::string NativeSeparators(std::string path)
{
#ifdef _WIN32
    // Elsewhere the slash is already the native separator, and the path goes back unchanged.
    std::replace(path.begin(), path.end(), '/', '\\');
#endif
    return path;
}

} // namespace quarzel
