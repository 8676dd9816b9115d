#pragma once

#include <string>

namespace quarzel
{

enum class ClaimResult
{
    Claimed,
    // Another holder, in this or another process, has the claim.
    HeldByOther,
    // The lock file cannot be made or locked (no such folder, read-only, a folder in its place,
    // out of descriptors, ...): nobody holds it, but nothing can be written there either.
    Failed,
};

// An exclusive claim on a file name between programs and threads: a lock file "<name>.lock" beside
// it, locked while the claim lives (POSIX: flock; Windows: opened without sharing, deleted on
// close) and removed when it ends. The operating system drops the lock when the holder dies, so a
// crashed run never blocks the next one.
class FileClaim
{
  public:
    FileClaim() = default;
    ~FileClaim();
    FileClaim(const FileClaim&) = delete;
    FileClaim& operator=(const FileClaim&) = delete;
    FileClaim(FileClaim&& other) noexcept;
    FileClaim& operator=(FileClaim&& other) noexcept;

    // Takes the claim without waiting; unless Claimed the claim stays empty, and after Failed
    // FailureText says why.
    ClaimResult TryClaim(const std::string& fileName);
    // The lock file's name and the system's reason after Failed; empty otherwise.
    const std::string& FailureText() const { return m_failure; }
    bool Held() const;
    void Release();

    static std::string LockFileName(const std::string& fileName) { return fileName + ".lock"; }

  private:
    std::string m_lockName;
    std::string m_failure;
#ifdef _WIN32
    void* m_handle = nullptr;
#else
    int m_fd = -1;
    // Where a second signal finds the lock file to remove; -1: nowhere.
    int m_emergencySlot = -1;
#endif
};

} // namespace quarzel
