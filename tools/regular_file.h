#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace quarzel
{

// A file opened for reading only if it is a regular file. Opening never blocks: a FIFO without a
// writer would wait for ever, and a device may have side effects on open, so both are turned
// away before they are opened.
class RegularFile
{
  public:
    enum class Result
    {
        Opened,
        Missing,    // no such file
        Directory,  // a folder of that name
        NotRegular, // a FIFO, pipe, socket or device
        Failed,     // exists but cannot be opened (Error() says why)
    };

    // fileName in UTF-8. On Windows others may read the file while it is open, but not write it.
    explicit RegularFile(const std::string& fileName);

    Result Status() const { return m_status; }
    // errno of a failed open.
    int Error() const { return m_error; }
    // Open only when Status() is Opened.
    std::FILE* Handle() const { return m_file.get(); }
    // The size when it was opened.
    std::uint64_t Size() const { return m_size; }

  private:
    Result m_status = Result::Failed;
    int m_error = 0;
    std::uint64_t m_size = 0;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> m_file{nullptr, &std::fclose};
};

} // namespace quarzel
