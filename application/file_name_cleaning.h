#pragma once

#include <string>

namespace quarzel
{

// A path with "." and ".." parts resolved and repeated and trailing separators dropped, exactly as
// the window's toolkit cleans paths, so that a name reads the same in the window and in the core:
// "a//b/../c/" gives "a/c", "" stays "", "foo/.." gives ".", "/.." stays "/..". On Windows "\"
// counts as "/" and becomes "/", and "//server/" and "C:/" stay as prefixes.
std::string CleanPath(const std::string& path);

// A file name as a settings file gives it: white space (Unicode's, as the toolkit trims it) cut
// from both ends, then CleanPath; only white space gives "". Bytes that are no UTF-8 each become
// U+FFFD, as the toolkit's text does.
std::string CleanFileName(const std::string& name);

} // namespace quarzel
