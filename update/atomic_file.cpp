#include "update/atomic_file.h"

#include "i18n/exception.h"
#include "i18n/format.h"
#include "i18n/messages.h"
#include "tools/text_conversions.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>

#ifdef _WIN32
#include "platform/win32_windows.h"

#include <io.h>
#else
#include <unistd.h>
#endif

namespace quarzel
{

namespace
{

[[noreturn]] void Fail(const std::string& fileName, int error)
{
    throw Exception(Format(msg::rserrfilewrite, {NativeSeparators(fileName), std::strerror(error)}));
}

#ifdef _WIN32

int OpenTemporary(const std::string& fileName, std::string& tempName)
{
    for (unsigned attempt = 0; attempt < 100; ++attempt)
    {
        tempName = fileName + ".tmp" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(attempt);
        int fd = _open(tempName.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

int SyncFile(int fd)
{
    return _commit(fd);
}

bool Replace(const std::string& from, const std::string& to)
{
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0)
        return true;
    errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return false;
}

void SyncFolder(const std::string&) {}

int WriteSome(int fd, const char* data, std::size_t size)
{
    return _write(fd, data, static_cast<unsigned>(size));
}

#else

std::string FolderOf(const std::string& fileName)
{
    const auto slash = fileName.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : fileName.substr(0, slash == 0 ? 1 : slash);
}

int OpenTemporary(const std::string& fileName, std::string& tempName)
{
    // Keep the mode of the file being replaced; a new file gets the usual mode under the umask.
    mode_t mode = 0666;
    struct stat old;
    if (::stat(fileName.c_str(), &old) == 0)
        mode = old.st_mode & 07777;
    for (unsigned attempt = 0; attempt < 100; ++attempt)
    {
        tempName = fileName + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(attempt);
        int fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0)
        {
            if (mode != 0666)
                ::fchmod(fd, mode);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

int SyncFile(int fd)
{
    return ::fsync(fd);
}

bool Replace(const std::string& from, const std::string& to)
{
    return ::rename(from.c_str(), to.c_str()) == 0;
}

// Makes the rename itself durable.
void SyncFolder(const std::string& fileName)
{
    int fd = ::open(FolderOf(fileName).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::fsync(fd);
        ::close(fd);
    }
}

ssize_t WriteSome(int fd, const char* data, std::size_t size)
{
    return ::write(fd, data, size);
}

#endif

// A symbolic link to a regular file stays a link: the file it names (through a chain of links, or a
// missing one) is replaced. A link to anything else (a device, a FIFO, a folder) is itself replaced,
// as any such thing at the name is: a log must never be renamed over a device. Gives up after as many
// hops as the system allows and then replaces the link.
std::string LinkTarget(const std::string& fileName)
{
    namespace fs = std::filesystem;
    fs::path path(std::u8string(fileName.begin(), fileName.end()));
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec)))
        return fileName;
    for (int hop = 0; hop < 40; ++hop)
    {
        const fs::path next = fs::read_symlink(path, ec);
        if (ec)
            return fileName;
        path = next.is_absolute() ? next : path.parent_path() / next;
        const fs::file_status status = fs::symlink_status(path, ec);
        if (fs::is_symlink(status))
            continue;
        if (fs::is_regular_file(status) || !fs::exists(status))
        {
            const std::u8string text = path.u8string();
            return std::string(text.begin(), text.end());
        }
        return fileName;
    }
    return fileName;
}

void CloseFile(int fd)
{
#ifdef _WIN32
    _close(fd);
#else
    ::close(fd);
#endif
}

} // namespace

void WriteFileAtomically(const std::string& linkOrFile, const std::string& data)
{
    const std::string fileName = LinkTarget(linkOrFile);
#ifndef _WIN32
    // Renaming over a file needs only the folder's permission; a file the user may not write (or
    // one without any write permission, also for root) must stay as it is, as on Windows.
    struct stat target;
    if (::stat(fileName.c_str(), &target) == 0 && S_ISREG(target.st_mode) &&
        (::access(fileName.c_str(), W_OK) != 0 || (target.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0))
        Fail(fileName, EACCES);
#else
    // Windows refuses to replace a read-only file; Wine's rename would not, so ask first.
    const DWORD attributes = GetFileAttributesA(fileName.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        Fail(fileName, EACCES);
#endif
    std::string tempName;
    const int fd = OpenTemporary(fileName, tempName);
    if (fd < 0)
        Fail(fileName, errno);

    std::size_t written = 0;
    while (written < data.size())
    {
        const auto n = WriteSome(fd, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            const int error = n < 0 ? errno : ENOSPC;
            CloseFile(fd);
            std::remove(tempName.c_str());
            Fail(fileName, error);
        }
        written += static_cast<std::size_t>(n);
    }
    if (SyncFile(fd) != 0)
    {
        const int error = errno;
        CloseFile(fd);
        std::remove(tempName.c_str());
        Fail(fileName, error);
    }
    CloseFile(fd);
    if (!Replace(tempName, fileName))
    {
        const int error = errno;
        std::remove(tempName.c_str());
        Fail(fileName, error);
    }
    SyncFolder(fileName);
}

} // namespace quarzel
