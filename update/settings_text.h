#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarzel
{

// Largest settings file read; a real one is well under 2 kiB.
inline constexpr std::uint64_t MaxSettingsFileSize = 1024 * 1024;

// The bytes of a settings file; nullopt when there is no such file. A file that begins with a
// UTF-16 byte order mark (LE or BE) is returned as UTF-8 without it. Throws Exception with
// rserrfileload when it cannot be read (a folder, an error, UTF-16 that does not decode),
// rserrnotregularfile for a FIFO or a device (never waited on) and rserrsettingstoolarge above
// MaxSettingsFileSize.
std::optional<std::string> ReadSettingsText(const std::string& fileName);

// A value of the file as text (UTF-8): its bytes when they are UTF-8, else the bytes read as the
// Windows code page 1252, in which other tools write settings files. The bytes themselves stay
// what is sent and written back while the value is unchanged.
std::string SettingsValueText(const std::string& bytes);

// The lines of a settings text without a leading UTF-8 byte order mark; a line ends with CR LF, LF
// or a CR alone (files from old editors), none of them part of the line.
std::vector<std::string> SettingsLines(const std::string& text);

// True when the text has at least one of the sections [Quarzel], [Advanced], [PackageMode] (names
// compared without regard to case, blanks around them ignored), as the reader finds them.
bool HasKnownSettingsSection(const std::string& text);

} // namespace quarzel
