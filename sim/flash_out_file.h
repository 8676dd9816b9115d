#pragma once

#include <string>

namespace quarzel::sim
{

// The file a simulator writes the flash it received to (--flash-out), for tests to compare with the
// image. It must be writable from the start: a test must never compare a stale file from an earlier
// run that a failed write left behind.
class FlashOutFile
{
  public:
    // An empty path: nothing is written. Throws std::runtime_error when the file cannot be written.
    explicit FlashOutFile(std::string path);

    // Replaces the file by bytes (written beside it, then renamed into place, so a reader never sees
    // half a file). Throws std::runtime_error when that fails.
    void Write(const std::string& bytes) const;
    bool Empty() const { return m_path.empty(); }

  private:
    std::string m_path;
};

} // namespace quarzel::sim
