/*
 * Reads port names in two ways that share the same digit conversion: a strict one for a whole text
 * and a lenient search inside a map value. Both report bad input as nullopt and check the number
 * before they construct a PortName, whose constructor throws below 1.
 */
#include "platform/port_name.h"

#include <cctype>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace quarzel
{
namespace
{

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The value of the digits text[from, to); nullopt beyond the 32-bit range.
std::optional<int> DigitsValue(const std::string& text, std::size_t from, std::size_t to)
{
    std::int64_t value = 0;
    for (std::size_t i = from; i < to; ++i)
    {
        // The range check after each digit keeps the value small enough for the next
        // multiplication, so a digit string of any length cannot overflow the 64 bits.
        value = value * 10 + (text[i] - '0');
        if (value > std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
    }
    return static_cast<int>(value);
}

} // namespace

PortName::PortName(int number) : m_number(number)
{
    if (number < 1)
        throw std::invalid_argument("COM number below 1: " + std::to_string(number));
}

std::optional<PortName> PortName::Parse(const std::string& text)
{
    // Tested first, so "COM1/x" is a path and not a malformed COM name.
    if (IsDevicePathText(text))
        return PortName(text);
    if (text.size() < 4 || std::toupper(static_cast<unsigned char>(text[0])) != 'C' ||
        std::toupper(static_cast<unsigned char>(text[1])) != 'O' ||
        std::toupper(static_cast<unsigned char>(text[2])) != 'M')
        return std::nullopt;
    for (std::size_t i = 3; i < text.size(); ++i)
        if (!IsDigit(text[i]))
            return std::nullopt;
    const auto number = DigitsValue(text, 3, text.size());
    // "COM0" gets this far, and the constructor would throw on it.
    if (!number || *number < 1)
        return std::nullopt;
    return PortName(*number);
}

// The first match of "COM\s*?(0*[1-9][0-9]*)", its group read as a number.
std::optional<PortName> PortName::FromMapValue(const std::string& value)
{
    for (std::size_t i = 0; i + 3 <= value.size(); ++i)
    {
        if (value.compare(i, 3, "COM") != 0)
            continue;
        std::size_t first = i + 3;
        while (first < value.size() && IsBlank(value[first]))
            ++first;
        while (first < value.size() && value[first] == '0')
            ++first;
        // No usable number here, as in "COM0" or "COMX"; the search goes on, so "COMX COM7" gives
        // 7.
        if (first >= value.size() || value[first] < '1' || value[first] > '9')
            continue;
        std::size_t end = first;
        while (end < value.size() && IsDigit(value[end]))
            ++end;
        const auto number = DigitsValue(value, first, end);
        // Too large a number ends the search; a later "COM" is not tried.
        if (!number)
            return std::nullopt;
        return PortName(*number);
    }
    return std::nullopt;
}

std::string PortName::Text() const
{
    return IsCom() ? "COM" + std::to_string(m_number) : m_path;
}

} // namespace quarzel
