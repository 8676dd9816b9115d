#pragma once

#include <cstdint>
#include <string>

namespace quarzel::sim
{

// The latency timer of a USB serial adapter: bytes from the device reach the host only when the
// timer runs out or the adapter's buffer is full. Its value can stand in a file (like the sysfs
// attribute latency_timer), read again for every batch of bytes, so a host that writes the file
// changes the simulated adapter.
class AdapterLatencyTimer
{
  public:
    // Bytes an adapter passes on at once, whatever the timer (one USB packet less its status bytes).
    static constexpr std::size_t BufferSize = 62;

    // initialMs 0: no adapter (bytes pass at once). file: written with initialMs, then read.
    AdapterLatencyTimer(int initialMs, std::string file);

    bool Active() const { return m_active; }
    // The timer now: the file's number when it holds one, else the last value known.
    int CurrentMs();

    // Bytes due at nowUs join the held ones; returns what the adapter passes on at nowUs.
    std::string Hold(const std::string& bytes, std::int64_t nowUs);
    // When the held bytes go out; -1 when nothing is held.
    std::int64_t ReleaseUs() const { return m_held.empty() ? -1 : m_releaseUs; }
    void Clear() { m_held.clear(); }

  private:
    bool m_active;
    std::string m_file;
    int m_ms;
    std::string m_held;
    std::int64_t m_releaseUs = 0;
};

} // namespace quarzel::sim
