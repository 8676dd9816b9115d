/*
 * Writes a file under a temporary name and moves it to its target once complete. The platform
 * helpers share one contract, failure reported through errno, so the class itself needs no
 * platform branches. The constructor opens the file, Write appends, and Commit syncs, closes and
 * renames; no Write may follow Commit. m_committed really means that nothing is left to remove,
 * and it guards the clean-up in both Fail and the destructor.
 */
#include "package/temporary_file.h"

#include "i18n/exception.h"
#include "i18n/format.h"
#include "i18n/messages.h"
#include "tools/text_conversions.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace quarzel
{
namespace
{

std::filesystem::path PathOf(const std::string& utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

#ifdef _WIN32

int OpenNew(const std::filesystem::path& path)
{
    // _O_EXCL makes an existing name fail with EEXIST, which the constructor's retry relies on;
    // _O_BINARY keeps LF bytes from becoming CR LF.
    return _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}

int ProcessId()
{
    return _getpid();
}

long WriteSome(int fd, const char* data, std::size_t size)
{
    // _write takes an unsigned count and returns an int, so one call is capped at 1 GiB; the loop
    // in Write sends the rest.
    return _write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}

int SyncFile(int fd)
{
    return _commit(fd);
}

void CloseFile(int fd)
{
    _close(fd);
}

bool Rename(const std::filesystem::path& from, const std::filesystem::path& to, bool replace)
{
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (MoveFileExW(from.c_str(), to.c_str(), flags) != 0)
        return true;
    const DWORD error = GetLastError();
    // Commit reads errno after a failed rename, so the Windows error is translated into it.
    errno = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? EEXIST
            : error == ERROR_ACCESS_DENIED                              ? EACCES
                                                                        : EIO;
    return false;
}

#else

int OpenNew(const std::filesystem::path& path)
{
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

int ProcessId()
{
    return static_cast<int>(::getpid());
}

long WriteSome(int fd, const char* data, std::size_t size)
{
    return static_cast<long>(::write(fd, data, size));
}

int SyncFile(int fd)
{
    return ::fsync(fd);
}

void CloseFile(int fd)
{
    ::close(fd);
}

bool Rename(const std::filesystem::path& from, const std::filesystem::path& to, bool replace)
{
    if (replace)
        return ::rename(from.c_str(), to.c_str()) == 0;
    // The kernel tests and renames in one step, so a target appearing at the last moment is not
    // overwritten.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // Only these two errors mean the flag is unsupported; others, such as EEXIST, are the real
    // answer.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the no-replace rename: a hard link fails on an existing name as well.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

#endif

} // namespace

TemporaryFile::TemporaryFile(const std::string& target) : m_target(target), m_targetPath(PathOf(target))
{
    for (unsigned attempt = 0; attempt < 100; ++attempt)
    {
        // Beside the target, so the rename stays in one folder: "a.zip" in process 4711 first
        // tries "a.zip.tmp4711_0".
        m_tempPath = PathOf(target + ".tmp" + std::to_string(ProcessId()) + "_" + std::to_string(attempt));
        m_fd = OpenNew(m_tempPath);
        // Only a taken name is worth another attempt; a missing folder would fail each time.
        if (m_fd >= 0 || errno != EEXIST)
            break;
    }
    if (m_fd < 0)
    {
        const int error = errno;
        // Without this, Fail would delete m_tempPath, which after 100 collisions is a file this
        // object did not create.
        m_committed = true; // nothing to remove
        Fail(error);
    }
}

TemporaryFile::~TemporaryFile()
{
    if (!m_committed)
        Discard();
}

void TemporaryFile::Discard()
{
    // Commit may have closed the file already. An open one is closed before removal, as Windows
    // would otherwise refuse to delete it.
    if (m_fd >= 0)
        CloseFile(m_fd);
    m_fd = -1;
    std::error_code ec;
    std::filesystem::remove(m_tempPath, ec);
    m_committed = true;
}

void TemporaryFile::Fail(int error)
{
    if (!m_committed)
        Discard();
    throw Exception(Format(msg::rserrfilewrite, {NativeSeparators(m_target), std::strerror(error)}));
}

void TemporaryFile::Write(std::string_view bytes)
{
    while (!bytes.empty())
    {
        const long n = WriteSome(m_fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes no bytes sets no errno, so it is reported as a full disk instead of
        // looping forever.
        if (n <= 0)
            Fail(n < 0 ? errno : ENOSPC);
        bytes.remove_prefix(static_cast<std::size_t>(n));
        m_size += static_cast<std::uint64_t>(n);
    }
}

void TemporaryFile::Commit(bool replace)
{
    // Synced before the rename, so that a crash cannot leave the final name on data that never
    // reached the disk.
    if (SyncFile(m_fd) != 0)
        Fail(errno);
    CloseFile(m_fd);
    m_fd = -1;
    if (!Rename(m_tempPath, m_targetPath, replace))
        Fail(errno);
    m_committed = true;
}

} // namespace quarzel
