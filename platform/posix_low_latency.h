#pragma once

#include <string>

namespace quarzel
{

// Low latency for a serial port: the tty's ASYNC_LOW_LATENCY flag and the USB adapter's latency
// timer in sysfs, which otherwise holds every received byte up to 16 ms. Both are put back as they
// were found, so the setting does not outlive the port.
class PosixLowLatency
{
  public:
    // The adapter's timer is set to this many milliseconds.
    static constexpr int LowTimerMs = 1;

    // Sets what the driver and sysfs allow for the tty open as fd; remembers what it changed.
    void Apply(int fd, const std::string& device, const std::string& sysfsRoot);
    // Puts back what Apply changed; the device may be gone by then, which leaves nothing to do.
    void Restore(int fd);

    bool FlagSet() const { return m_flagSet; }
    // The timer Apply lowered ("" when none) and the value it had.
    const std::string& TimerPath() const { return m_timerPath; }
    int TimerFoundMs() const { return m_timerFound; }

    // <sysfsRoot>/class/tty/<name>/device/latency_timer for the device /dev/<name> (its symbolic
    // links resolved; a '/' in the name is '!' in sysfs); "" for a device outside /dev.
    static std::string LatencyTimerPath(const std::string& device, const std::string& sysfsRoot);

  private:
    bool m_flagSet = false;
    std::string m_timerPath;
    int m_timerFound = 0;
};

} // namespace quarzel
