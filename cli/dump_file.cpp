/*
 * Saves bytes under a given name and tells whether two names mean the same file. WriteDumpFile
 * picks the way by what the name refers to now: an existing target that is not a regular file,
 * such as a device or pipe, is written in place, and the rest goes to WriteFileAtomically.
 */
#include "cli/dump_file.h"

#include "i18n/exception.h"
#include "i18n/format.h"
#include "i18n/messages.h"
#include "update/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace quarzel::cli
{
namespace
{

namespace fs = std::filesystem;

fs::path PathOf(const std::string& name)
{
    // The u8string makes the path read the name as UTF-8 on every platform.
    return fs::path(std::u8string(name.begin(), name.end()));
}

[[noreturn]] void Fail(const std::string& fileName, int error)
{
    throw Exception(Format(msg::rserrfilewrite, {fileName, std::strerror(error)}));
}

// Straight into a file that cannot be replaced.
void WriteInPlace(const std::string& fileName, const std::string& bytes)
{
#ifdef _WIN32
    std::FILE* file = _wfopen(PathOf(fileName).c_str(), L"wb");
    if (file == nullptr)
        Fail(fileName, errno);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Saved because fclose may overwrite errno.
    const int error = errno;
    if (std::fclose(file) != 0 || !written)
        Fail(fileName, written ? errno : error);
#else
    // Without O_CREAT the target must still exist. O_NONBLOCK makes opening a pipe that has no
    // reader fail instead of hang.
    const int fd = ::open(fileName.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        Fail(fileName, errno);
    // Back to blocking, so that a full pipe makes write wait instead of failing with EAGAIN.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            // A write of 0 bytes sets no errno, so it is reported as a full disk.
            const int error = n < 0 ? errno : ENOSPC;
            ::close(fd);
            Fail(fileName, error);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0)
        Fail(fileName, errno);
#endif
}

} // namespace

void WriteDumpFile(const std::string& fileName, const std::string& bytes)
{
    std::error_code ec;
    const fs::path path = PathOf(fileName);
    const auto status = fs::status(path, ec);
    // status follows symbolic links, so a link to a regular file counts as regular.
    if (fs::exists(status) && !fs::is_regular_file(status))
        return WriteInPlace(fileName, bytes);
    WriteFileAtomically(fileName, bytes);
}

bool SameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    // Compares the files themselves, so links and other spellings match; a dump that does not
    // exist yet gives false.
    return fs::equivalent(PathOf(a), PathOf(b), ec) && !ec;
}

} // namespace quarzel::cli
