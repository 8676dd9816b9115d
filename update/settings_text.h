#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarzel
{

// Largest settings file read; a real one is well under 2 kiB.
inline constexpr std::uint64_t MaxSettingsFileSize = 1024 * 1024;

// The bytes of a settings file; nullopt when there is no such file. Throws Exception with
// rserrfileload when it cannot be read (a folder, an error), rserrnotregularfile for a FIFO or a
// device (never waited on) and rserrsettingstoolarge above MaxSettingsFileSize.
std::optional<std::string> ReadSettingsText(const std::string& fileName);

// The lines of a settings text without a leading UTF-8 byte order mark; a line ends with CR LF, LF
// or a CR alone (files from old editors), none of them part of the line.
std::vector<std::string> SettingsLines(const std::string& text);

// True when the text has at least one of the sections [Quarzel], [Advanced], [PackageMode] (names
// compared without regard to case, blanks around them ignored), as the reader finds them.
bool HasKnownSettingsSection(const std::string& text);

} // namespace quarzel
