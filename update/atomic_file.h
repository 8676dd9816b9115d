#pragma once

#include <string>

namespace quarzel
{

// Replaces fileName by data so that readers see either the old or the new file, never a part:
// the bytes go to a temporary file beside it, are flushed to disk, and the temporary file is then
// renamed over the old one. On failure the old file is left as it was and Exception is thrown.
// A symbolic link is written through: the file it names is replaced and the link stays.
void WriteFileAtomically(const std::string& fileName, const std::string& data);

} // namespace quarzel
