#pragma once

#include "platform/trim_control_chars.h"

#include <cstdint>
#include <string>

namespace quarzel
{

// "812 Byte" below 1024, else the count in kiB rounded half to even: "256kiB".
std::string FormatByteCount(std::int32_t count, bool withUnit);

// A file name as the user reads it: with the system's separators ("\\" on Windows), for display
// only; the name itself is opened and stored as given.
std::string NativeSeparators(std::string path);

// "$48$69", "48 69", "\"41\"" ... to raw bytes; throws Exception (rserrnotnumber, rserrrangebyte).
std::string HexKeyToText(const std::string& text);

} // namespace quarzel
