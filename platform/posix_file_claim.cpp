#include "platform/file_claim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quarzel
{

FileClaim::~FileClaim()
{
    Release();
}

FileClaim::FileClaim(FileClaim&& other) noexcept
    : m_lockName(std::move(other.m_lockName)), m_fd(std::exchange(other.m_fd, -1))
{
}

FileClaim& FileClaim::operator=(FileClaim&& other) noexcept
{
    if (this != &other)
    {
        Release();
        m_lockName = std::move(other.m_lockName);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

bool FileClaim::TryClaim(const std::string& fileName)
{
    Release();
    const std::string lockName = LockFileName(fileName);
    // A holder that ends unlinks the file it locked; one who locked that file meanwhile holds a
    // name nobody else sees, so the lock counts only if the name still leads to our file.
    for (int attempt = 0; attempt < 10; ++attempt)
    {
        const int fd = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0)
            return false;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        {
            ::close(fd);
            return false;
        }
        struct stat opened
        {
        };
        struct stat named
        {
        };
        if (::fstat(fd, &opened) == 0 && ::stat(lockName.c_str(), &named) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
        {
            m_fd = fd;
            m_lockName = lockName;
            return true;
        }
        ::close(fd);
    }
    return false;
}

bool FileClaim::Held() const
{
    return m_fd >= 0;
}

void FileClaim::Release()
{
    if (m_fd < 0)
        return;
    // Unlink while still locked, so nobody locks a file that is about to vanish unseen.
    ::unlink(m_lockName.c_str());
    ::close(m_fd);
    m_fd = -1;
    m_lockName.clear();
}

} // namespace quarzel
