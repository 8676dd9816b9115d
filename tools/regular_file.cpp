/*
 * Opens a file for reading after checking that it is a regular one, and records the outcome in
 * m_status. The path is looked at first, so that other kinds are turned away unopened; off Windows
 * the opened descriptor is checked again. The stream is handed to m_file only on success, which
 * then closes it.
 */
#include "tools/regular_file.h"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <share.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace quarzel
{

RegularFile::RegularFile(const std::string& fileName)
{
    // Going through u8string makes path read the bytes as UTF-8 instead of in the system's narrow
    // encoding.
    const std::filesystem::path path(std::u8string(fileName.begin(), fileName.end()));
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (fileName.empty() || !std::filesystem::exists(status))
    {
        m_status = Result::Missing;
        return;
    }
    if (std::filesystem::is_directory(status))
    {
        m_status = Result::Directory;
        return;
    }
    if (!std::filesystem::is_regular_file(status))
    {
        m_status = Result::NotRegular;
        return;
    }

#ifdef _WIN32
    std::FILE* file = _wfsopen(path.c_str(), L"rb", _SH_DENYWR);
    if (file == nullptr)
    {
        m_error = errno;
        m_status = m_error == ENOENT ? Result::Missing : Result::Failed;
        return;
    }
    struct _stat64 info;
    if (_fstat64(_fileno(file), &info) == 0)
        m_size = static_cast<std::uint64_t>(info.st_size);
#else
    // Non-blocking, for the file may have been replaced by a FIFO since the look above.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
    {
        m_error = errno;
        // A file deleted between the look and the open still counts as Missing.
        m_status = m_error == ENOENT ? Result::Missing : Result::Failed;
        return;
    }
    struct stat info
    {
    };
    // Asks about the descriptor, not the path, so the answer holds for the very file that was
    // opened.
    if (fstat(fd, &info) != 0)
    {
        // Saved before close, which may overwrite errno.
        m_error = errno;
        ::close(fd);
        m_status = Result::Failed;
        return;
    }
    if (!S_ISREG(info.st_mode))
    {
        ::close(fd);
        m_status = S_ISDIR(info.st_mode) ? Result::Directory : Result::NotRegular;
        return;
    }
    // The flag was needed for the open alone; reads through the stream are to block as usual.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_size = static_cast<std::uint64_t>(info.st_size);
    // On success the stream owns fd and fclose closes it; on failure fd is still ours to close.
    std::FILE* file = fdopen(fd, "rb");
    if (file == nullptr)
    {
        m_error = errno;
        ::close(fd);
        m_status = Result::Failed;
        return;
    }
#endif
    m_file.reset(file);
    m_status = Result::Opened;
}

} // namespace quarzel
