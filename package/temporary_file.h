#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quarzel
{

// A file written under a temporary name beside its final one and given the final name only when it
// is whole (Commit). Until then, and whenever anything fails, the final name is left as it was and no
// temporary file stays behind: the destructor removes one that was not committed.
class TemporaryFile
{
  public:
    // target in UTF-8. Throws Exception when no file can be created beside it (the folder is missing
    // or not writable).
    explicit TemporaryFile(const std::string& target);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Appends; throws Exception when the system refuses (a full disk).
    void Write(std::string_view bytes);
    // Flushes the bytes to disk and renames the file to the target. replace: an existing target is
    // replaced; otherwise one that exists (or appears meanwhile) is kept and Commit fails. Throws
    // Exception, after removing the temporary file.
    void Commit(bool replace);

    std::uint64_t Size() const { return m_size; }

  private:
    [[noreturn]] void Fail(int error);
    void Discard();

    std::string m_target;
    std::filesystem::path m_targetPath;
    std::filesystem::path m_tempPath;
    int m_fd = -1;
    bool m_committed = false;
    std::uint64_t m_size = 0;
};

} // namespace quarzel
