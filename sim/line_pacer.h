#pragma once

#include <cstdint>

namespace quarzel::sim
{

// Line time of a serial line at a given rate: every character takes 10 bit times (8N1), one after the
// other in each direction. Times are microseconds on the caller's clock; rate 0 means no pacing.
class LinePacer
{
  public:
    explicit LinePacer(int baudRate = 0) : m_charTimeUs(baudRate > 0 ? 10'000'000.0 / baudRate : 0.0) {}

    bool Paced() const { return m_charTimeUs > 0; }
    double CharTimeUs() const { return m_charTimeUs; }

    // A character the host handed over at readUs is complete at the device at the returned time.
    std::int64_t Arrival(std::int64_t readUs) { return Advance(m_receiveFree, readUs); }
    // A character the device starts sending not before notBeforeUs is complete at the host at the
    // returned time.
    std::int64_t Departure(std::int64_t notBeforeUs) { return Advance(m_transmitFree, notBeforeUs); }
    // Line time already promised in the device's sending direction.
    std::int64_t TransmitFree() const { return static_cast<std::int64_t>(m_transmitFree); }
    void Reset() { m_receiveFree = m_transmitFree = 0; }

  private:
    std::int64_t Advance(double& free, std::int64_t notBefore)
    {
        double start = free > static_cast<double>(notBefore) ? free : static_cast<double>(notBefore);
        free = start + m_charTimeUs;
        return static_cast<std::int64_t>(free);
    }

    double m_charTimeUs;
    double m_receiveFree = 0;
    double m_transmitFree = 0;
};

} // namespace quarzel::sim
