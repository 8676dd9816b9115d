#pragma once

#include <cstdint>
#include <string>

namespace quarzel::sim
{

// The simulator's end of the line: the master of a new pseudo-terminal, or a given tty.
class LineEndpoint
{
  public:
    // Empty ttyPath: a new pseudo-terminal. baudRate sets the speed of a real tty (0: leave it).
    // Throws std::system_error on failure.
    LineEndpoint(const std::string& ttyPath, int baudRate);
    ~LineEndpoint();
    LineEndpoint(const LineEndpoint&) = delete;
    LineEndpoint& operator=(const LineEndpoint&) = delete;

    // The device the host opens: the pseudo-terminal's slave, or the given tty.
    const std::string& HostPath() const { return m_hostPath; }
    bool IsPseudoTerminal() const { return m_isPty; }
    int Fd() const { return m_fd; }

    // Appends what is there without waiting; false when the host side has closed (pseudo-terminal).
    bool ReadAvailable(std::string& into);
    // Best effort: on a line nobody listens to, bytes are dropped, as on a wire.
    void Write(const std::string& bytes);
    void Close();

  private:
    int m_fd = -1;
    bool m_isPty = false;
    std::string m_hostPath;
};

} // namespace quarzel::sim
