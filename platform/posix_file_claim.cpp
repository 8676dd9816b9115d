#include "platform/file_claim.h"

#include "platform/posix_emergency_restore.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace quarzel
{

FileClaim::~FileClaim()
{
    Release();
}

FileClaim::FileClaim(FileClaim&& other) noexcept
    : m_lockName(std::move(other.m_lockName)), m_fd(std::exchange(other.m_fd, -1)),
      m_emergencySlot(std::exchange(other.m_emergencySlot, -1))
{
}

FileClaim& FileClaim::operator=(FileClaim&& other) noexcept
{
    if (this != &other)
    {
        Release();
        m_lockName = std::move(other.m_lockName);
        m_fd = std::exchange(other.m_fd, -1);
        m_emergencySlot = std::exchange(other.m_emergencySlot, -1);
    }
    return *this;
}

ClaimResult FileClaim::TryClaim(const std::string& fileName)
{
    Release();
    m_failure.clear();
    const std::string lockName = LockFileName(fileName);
    auto failed = [&](int error)
    {
        m_failure = lockName + ": " + std::generic_category().message(error);
        return ClaimResult::Failed;
    };
    // A holder that ends unlinks the file it locked; one who locked that file meanwhile holds a
    // name nobody else sees, so the lock counts only if the name still leads to our file.
    for (int attempt = 0; attempt < 10; ++attempt)
    {
        const int fd = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0)
            return failed(errno);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK)
                return ClaimResult::HeldByOther;
            return failed(error);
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
            m_emergencySlot = PosixEmergencyRestore::AddLockFile(lockName);
            return ClaimResult::Claimed;
        }
        ::close(fd);
    }
    // The name kept changing under us: holders coming and going all the time.
    return ClaimResult::HeldByOther;
}

bool FileClaim::Held() const
{
    return m_fd >= 0;
}

void FileClaim::Release()
{
    if (m_fd < 0)
        return;
    PosixEmergencyRestore::Remove(m_emergencySlot);
    m_emergencySlot = -1;
    // Unlink while still locked, so nobody locks a file that is about to vanish unseen.
    ::unlink(m_lockName.c_str());
    ::close(m_fd);
    m_fd = -1;
    m_lockName.clear();
}

} // namespace quarzel
