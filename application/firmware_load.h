#pragma once

#include "application/file_system.h"
#include "tools/memory_buffer.h"

#include <string>

namespace quarzel
{

// How loading a firmware file went, as both faces report it.
struct FirmwareLoad
{
    enum class Outcome
    {
        Loaded,
        Missing, // nothing of that name; the image is untouched
        // The loader refused the file: one it cannot read (a folder, a pipe) leaves the image
        // untouched; one with a bad record leaves it cleared and not Loaded.
        Failed,
    };

    Outcome Result = Outcome::Missing;
    // The loader's message ("Datei nicht gefunden" when Missing); empty when Loaded.
    std::string Message;
    // The name without its folder, as messages about the file show it.
    std::string FilePart;
};

// Loads an Intel-Hex firmware file into image as the window and the command line both do: the
// strict record rules, the image cleared first and Loaded only on success.
FirmwareLoad LoadFirmwareFile(const FileSystem& files, const std::string& fileName, MemoryBuffer& image);

// Everything after the last separator ("/" or "\").
std::string FileNamePart(const std::string& path);

} // namespace quarzel
