/*
 * Holds back device bytes in batches and releases each batch whole, by time or by size.
 */
#include "sim/adapter_latency_timer.h"

#include <fstream>

namespace quarzel::sim
{

AdapterLatencyTimer::AdapterLatencyTimer(int initialMs, std::string file)
    : m_active(initialMs > 0), m_file(std::move(file)), m_ms(initialMs)
{
    if (m_active && !m_file.empty())
        std::ofstream(m_file, std::ios::trunc) << initialMs << '\n';
}

int AdapterLatencyTimer::CurrentMs()
{
    if (m_file.empty())
        return m_ms;
    // A write in progress may leave the file empty for a moment: keep the last value then.
    std::ifstream in(m_file);
    int value = 0;
    if (in >> value && value >= 0 && value <= 255)
        m_ms = value;
    return m_ms;
}

std::string AdapterLatencyTimer::Hold(const std::string& bytes, std::int64_t nowUs)
{
    if (!m_active)
        return bytes;
    if (!bytes.empty())
    {
        // Only the first bytes of a batch set the release time; later ones join without moving it.
        // With the timer at 16, a batch begun at 1000 us is due at 17000 us, and a call with empty
        // bytes from then on fetches it.
        if (m_held.empty())
            m_releaseUs = nowUs + std::int64_t{CurrentMs()} * 1000;
        m_held += bytes;
    }
    if (m_held.empty() || (m_held.size() < BufferSize && nowUs < m_releaseUs))
        return {};
    std::string out;
    out.swap(m_held);
    return out;
}

} // namespace quarzel::sim
