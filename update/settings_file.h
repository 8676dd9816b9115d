#pragma once

#include "update/settings_option_list.h"

#include <cstdint>
#include <string>

namespace quarzel
{

// Every key of the settings file "Quarzel.ini" (also the package configuration), with the defaults
// that apply when a key is missing or empty: one field per row of QUARZEL_SETTINGS_OPTIONS. The
// password is plain text because the file format requires it. ConnectTries is kept as read; it is
// shown and written as DefaultConnectTries when not above 0.
struct SettingsFile
{
#define QUARZEL_SETTINGS_FIELD(section, key, kind, field, def, ...)                                          \
    OptionValueType<OptionKind::kind>::Type field = def;
    QUARZEL_SETTINGS_OPTIONS(QUARZEL_SETTINGS_FIELD)
#undef QUARZEL_SETTINGS_FIELD

    bool operator==(const SettingsFile&) const = default;
};

// Reads a settings file. A missing file reads as an empty one (all defaults); a file that exists
// but cannot be read throws Exception (see ReadSettingsText).
SettingsFile ReadSettingsFile(const std::string& fileName);

// Reading rules applied to the text of a file: missing keys and empty values give the defaults,
// a Boolean is true exactly when its value begins with "1", an integer that does not convert gives
// the default. Section and key names compare without regard to case; the first occurrence counts.
SettingsFile ParseSettingsText(const std::string& text);

// The file's bytes: sections [Quarzel], [Advanced], [PackageMode] with their keys in fixed order,
// key=value without blanks, Booleans 1/0, lines ending in the platform's line break (LF; CR LF on
// Windows). Values are written as their bytes are; one holding a line break (CR or LF) cannot be
// written and throws Exception (rserrsettingslinebreak).
std::string SettingsFileText(const SettingsFile& values);

// Replaces the file atomically with SettingsFileText; on failure (also a value SettingsFileText
// refuses) throws Exception and the previous file stays whole.
void WriteSettingsFile(const std::string& fileName, const SettingsFile& values);

// Connection attempts from the text of the attempts field: its decimal value when that is above 0,
// else DefaultConnectTries (also for an empty or non-numeric text).
std::int32_t ConnectTriesFromText(const std::string& text);

} // namespace quarzel
