#pragma once

#include <string>

namespace quarzel
{

// Removes characters of code 32 or below (blanks, control characters, NULs) from both ends: what
// files, the registry and sysfs leave around a value.
std::string TrimControlChars(const std::string& text);

} // namespace quarzel
