#pragma once

#include "package/dos_date_time.h"
#include "package/temporary_file.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarzel
{

// Writes a zip archive (deflated entries, no Zip64: each entry and the whole archive below 4 GiB,
// at most 65535 entries). The archive is written beside its name and appears there only when
// Finish succeeds; an archive abandoned or failed on the way leaves nothing behind.
class ZipWriter
{
  public:
    // zipName in UTF-8. Throws Exception when nothing can be written there.
    explicit ZipWriter(const std::string& zipName);

    // One file. name: its path inside the archive, folders separated by '/', in UTF-8 (entries with
    // other than ASCII characters are marked as UTF-8). Stored as it is when deflating would not
    // make it smaller. Throws Exception (write failure, or beyond what a zip without Zip64 holds).
    void Add(const std::string& name, std::string_view bytes, DosDateTime time);
    // Writes the central directory and gives the archive its name (replace: over an existing file;
    // otherwise an existing file makes it fail). Throws Exception.
    void Finish(bool replace);

    // Bytes written so far (after Finish: the archive's size).
    std::uint64_t Size() const { return m_file.Size(); }
    std::size_t Entries() const { return m_central.size(); }

  private:
    struct CentralEntry
    {
        std::string Name;
        std::uint16_t Flags;
        std::uint16_t Method;
        DosDateTime Time;
        std::uint32_t Crc;
        std::uint32_t CompressedSize;
        std::uint32_t Size;
        std::uint32_t Offset;
    };

    [[noreturn]] void TooLarge() const;

    std::string m_zipName;
    TemporaryFile m_file;
    std::vector<CentralEntry> m_central;
};

} // namespace quarzel
