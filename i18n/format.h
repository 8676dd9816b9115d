#pragma once

#include "i18n/message_id.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarzel
{

// One argument of Format: a string, an integer or a floating-point number.
class FormatArg
{
  public:
    FormatArg(const char* s) : m_value(std::string(s)) {}
    FormatArg(std::string s) : m_value(std::move(s)) {}
    FormatArg(std::string_view s) : m_value(std::string(s)) {}
    FormatArg(int v) : m_value(static_cast<std::int64_t>(v)) {}
    FormatArg(long v) : m_value(static_cast<std::int64_t>(v)) {}
    FormatArg(long long v) : m_value(static_cast<std::int64_t>(v)) {}
    FormatArg(unsigned v) : m_value(static_cast<std::int64_t>(v)) {}
    FormatArg(unsigned long v) : m_value(static_cast<std::int64_t>(v)) {}
    FormatArg(unsigned long long v) : m_value(static_cast<std::int64_t>(v)) {}
    FormatArg(double v) : m_value(v) {}

    const std::variant<std::string, std::int64_t, double>& value() const { return m_value; }

  private:
    std::variant<std::string, std::int64_t, double> m_value;
};

// printf-like formatting with the directives the messages use:
// %s, %d, %x (hex digits always upper case; "%.6x" pads to six digits), %.Nf, %%.
// A width ("%5d"), a precision and the "-" flag are honoured for every directive.
// Throws std::invalid_argument when the arguments do not fit the directives.
std::string Format(std::string_view format, std::initializer_list<FormatArg> args);

// The directives of a format text in order, as written ("%s", "%.6x"); "%%" is no directive. A '%'
// that starts no valid directive is taken as one too (up to the character that ends it), so a text
// with one never matches a text without.
std::vector<std::string> FormatDirectives(std::string_view format);

// Looks the message up at the moment of the call and formats it.
std::string Format(MessageId id, std::initializer_list<FormatArg> args);

// Line break of composed texts (CR LF).
inline constexpr std::string_view LineBreak = "\r\n";

// The lines joined with LineBreak (the update log's text).
std::string JoinLines(const std::vector<std::string>& lines);

} // namespace quarzel
