#pragma once

#include "sim/adapter_latency_timer.h"
#include "sim/bootloader_device.h"
#include "sim/flash_out_file.h"
#include "sim/line_endpoint.h"
#include "sim/line_pacer.h"
#include "sim/simulator_options.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>

namespace quarzel::sim
{

// Runs the device on its line: reads the host's bytes, lets the device answer them, sends the
// answers when the line would have carried them there and back (paced), echoes on a one-wire line,
// inverts, makes noise, drops the line.
class DeviceSimulator
{
  public:
    DeviceSimulator(const SimulatorOptions& options, LineEndpoint& line);

    // Runs until the session ends (see SimulatorOptions::Once, a hang-up fault) or stopFd is
    // readable (a signal). Returns the reason as a short text.
    std::string Run(int stopFd);

    // Writes the programmed flash to FlashOut, if set; throws std::runtime_error when that fails.
    void WriteFlashFile() const;

  private:
    struct Timed
    {
        std::int64_t AtUs;
        std::uint8_t Value;
    };

    std::int64_t NowUs() const;
    void Trace(const char* what, const std::string& bytes) const;
    void TakeInput(const std::string& bytes);
    void SendDue(std::int64_t nowUs);
    void MakeNoise(std::int64_t nowUs);
    void MakeTalk(std::int64_t nowUs);
    // Something the device sends by itself, in its order on the line.
    void Transmit(std::uint8_t value, std::int64_t notBeforeUs);
    std::int64_t NextEventUs() const;
    void LineClosed();

    SimulatorOptions m_options;
    FlashOutFile m_flashOut;
    LineEndpoint& m_line;
    BootloaderDevice m_device;
    LinePacer m_pacer;
    std::chrono::steady_clock::time_point m_start;
    std::deque<Timed> m_echo;
    std::deque<Timed> m_outgoing;
    AdapterLatencyTimer m_adapter;
    std::int64_t m_nextNoiseUs = 0;
    std::int64_t m_nextTalkUs = 0;
    std::size_t m_talkIndex = 0;
    std::size_t m_noiseIndex = 0;
    bool m_heardHost = false;
    std::int64_t m_startedAtUs = -1;
    std::int64_t m_hangUpAtUs = -1;
};

} // namespace quarzel::sim
