/*
 * Converts between the text of a settings file and a SettingsFile record. Both directions walk
 * SettingsOption::All() and visit each option's member pointer, so the field's type picks the
 * matching Read or Put overload. Reading splits the text into entries once, then looks up each
 * option and leaves the field's default in place when nothing usable is found. Writing builds the
 * whole text in memory before the file is replaced, so a refused value leaves the existing file
 * alone.
 */
#include "update/settings_file.h"

#include "i18n/catalogue.h"
#include "i18n/exception.h"
#include "i18n/format.h"
#include "tools/text_conversions.h"
#include "update/atomic_file.h"
#include "update/settings_option.h"
#include "update/settings_text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

namespace quarzel
{

namespace
{

#ifdef _WIN32
constexpr const char* FileLineEnd = "\r\n";
#else
constexpr const char* FileLineEnd = "\n";
#endif

// The size check comes first because std::equal reads as many characters of b as a has. The casts
// to unsigned char matter since std::tolower is undefined for negative values.
bool SameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) {
                                                  return std::tolower(static_cast<unsigned char>(x)) ==
                                                         std::tolower(static_cast<unsigned char>(y));
                                              });
}

// Accepts an optional sign and decimal digits after trimming; an empty text, a lone sign or
// another character gives nullopt.
std::optional<std::int32_t> ParseInt(const std::string& raw)
{
    const std::string text = TrimControlChars(raw);
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    if (i >= text.size())
        return std::nullopt;
    std::int64_t value = 0;
    for (; i < text.size(); ++i)
    {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
        // One above the maximum is let through here so that -2147483648 can still be negated into
        // range; plain 2147483648 is refused after the loop. Checking per digit keeps a long
        // number from overflowing the 64-bit value.
        if (value > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

struct Entry
{
    std::string Section;
    std::string Key;
    std::string Value;
};

class IniText
{
  public:
    explicit IniText(const std::string& text)
    {
        std::string section;
        for (const std::string& line : SettingsLines(text))
        {
            const std::string trimmed = TrimControlChars(line);
            if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#')
                continue;
            // A line with an opening bracket but no closing one falls through and can still be an
            // entry. An empty name, as in [], makes the entries after it be dropped until the next
            // header.
            if (trimmed[0] == '[')
            {
                const auto close = trimmed.find(']');
                if (close != std::string::npos)
                {
                    section = TrimControlChars(trimmed.substr(1, close - 1));
                    continue;
                }
            }
            // Only the first equals sign separates, so a value may contain more of them: a=b=c
            // gives key a and value b=c.
            const auto equals = line.find('=');
            if (equals == std::string::npos || section.empty())
                continue;
            // Blanks around the key and the value are not part of them, as with the platform's reader.
            m_entries.push_back({section, TrimControlChars(line.substr(0, equals)),
                                 TrimControlChars(line.substr(equals + 1))});
        }
    }

    // The raw value; nullopt for a missing key or an empty value.
    std::optional<std::string> Find(const char* section, const char* key) const
    {
        // The first match decides even when its value is empty: with Key= followed by Key=5 the
        // result is nullopt, not 5.
        for (const auto& e : m_entries)
            if (SameName(e.Section, section) && SameName(e.Key, key))
                return e.Value.empty() ? std::nullopt : std::optional<std::string>(e.Value);
        return std::nullopt;
    }

    void Read(const char* section, const char* key, std::string& target) const
    {
        if (auto v = Find(section, key))
            target = *v;
    }

    void Read(const char* section, const char* key, bool& target) const
    {
        // Find never returns an empty string, so the first character exists.
        if (auto v = Find(section, key))
            target = (*v)[0] == '1';
    }

    void Read(const char* section, const char* key, std::int32_t& target) const
    {
        if (auto v = Find(section, key))
            if (auto n = ParseInt(*v))
                target = *n;
    }

  private:
    std::vector<Entry> m_entries;
};

class IniWriter
{
  public:
    void Section(const char* name) { m_text += std::string("[") + name + "]" + FileLineEnd; }
    void Put(const char* key, const std::string& value)
    {
        // A line break would end the entry and start whatever follows as sections and keys.
        if (value.find_first_of("\r\n") != std::string::npos)
            throw Exception(Format(msg::rserrsettingslinebreak, {key}));
        m_text += std::string(key) + "=" + value + FileLineEnd;
    }
    // The explicit std::string is needed: a bare const char* converts to bool in preference to
    // std::string, and this overload would call itself forever.
    void Put(const char* key, bool value) { Put(key, std::string(value ? "1" : "0")); }
    void Put(const char* key, std::int32_t value) { Put(key, std::to_string(value)); }
    const std::string& Text() const { return m_text; }

  private:
    std::string m_text;
};

} // namespace

SettingsFile ParseSettingsText(const std::string& text)
{
    const IniText ini(text);
    SettingsFile s;
    for (const SettingsOption& option : SettingsOption::All())
        std::visit([&](auto field) { ini.Read(option.Section, option.Key, s.*field); }, option.Field);
    return s;
}

SettingsFile ReadSettingsFile(const std::string& fileName)
{
    const std::optional<std::string> text = ReadSettingsText(fileName);
    return text ? ParseSettingsText(*text) : SettingsFile{};
}

std::string SettingsFileText(const SettingsFile& s)
{
    static const SettingsFile defaults;
    IniWriter w;
    std::string section;
    for (const SettingsOption& option : SettingsOption::All())
    {
        const auto* text = std::get_if<std::string SettingsFile::*>(&option.Field);
        if (option.Use == OptionUse::PackageDevice && text && (s.**text).empty())
            continue;
        // A header is written when the section changes, so rows of one section must be adjacent in
        // the option list or its header would appear twice.
        if (section != option.Section)
            w.Section(option.Section);
        section = option.Section;
        std::visit(
            [&](auto field)
            {
                if constexpr (std::is_same_v<decltype(field), std::int32_t SettingsFile::*>)
                    w.Put(option.Key,
                          option.Kind == OptionKind::Count && s.*field <= 0 ? defaults.*field : s.*field);
                else
                    w.Put(option.Key, s.*field);
            },
            option.Field);
    }
    return w.Text();
}

void WriteSettingsFile(const std::string& fileName, const SettingsFile& values)
{
    WriteFileAtomically(fileName, SettingsFileText(values));
}

// ParseInt accepts a sign, so +5 gives 5, while 0, -3 and abc give the default.
std::int32_t ConnectTriesFromText(const std::string& text)
{
    const auto value = ParseInt(text);
    return value && *value > 0 ? *value : DefaultConnectTries;
}

} // namespace quarzel
