#pragma once

#include <string>

namespace quarzel::test
{

// A fresh pseudo-terminal whose master side the test drives; the slave is what the port opens.
class PtyPair
{
  public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& SlavePath() const { return m_slavePath; }
    int MasterFd() const { return m_master; }
    void Write(const std::string& bytes);
    // Whatever arrives at the master within timeoutMs, up to count bytes.
    std::string Read(std::size_t count, int timeoutMs);
    // Closing the master is what a vanished device looks like to the slave.
    void CloseMaster();

  private:
    int m_master = -1;
    std::string m_slavePath;
};

} // namespace quarzel::test
