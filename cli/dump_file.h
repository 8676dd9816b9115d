#pragma once

#include <string>

namespace quarzel::cli
{

// Writes the bytes to fileName. A regular file (or a new one) is replaced atomically, so a failed
// dump leaves the old file whole; a device or FIFO (/dev/stdout, a pipe) is written as it is, and
// a FIFO without a reader is an error, not a wait. Throws Exception naming the system's reason.
void WriteDumpFile(const std::string& fileName, const std::string& bytes);

// True when both names are one existing file, however named (links, "./", another path).
bool SameFile(const std::string& a, const std::string& b);

} // namespace quarzel::cli
