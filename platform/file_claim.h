#pragma once

#include <string>

namespace quarzel
{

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

    // Takes the claim without waiting; false when another holder has it or the lock file cannot be
    // made (then the claim stays empty).
    bool TryClaim(const std::string& fileName);
    bool Held() const;
    void Release();

    static std::string LockFileName(const std::string& fileName) { return fileName + ".lock"; }

  private:
    std::string m_lockName;
#ifdef _WIN32
    void* m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};

} // namespace quarzel
