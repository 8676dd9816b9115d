#pragma once

#include "chipsim/chip_line.h"
#include "chipsim/chip_options.h"
#include "chipsim/chip_uart.h"
#include "chipsim/emulated_chip.h"
#include "sim/flash_out_file.h"
#include "sim/line_endpoint.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace quarzel::chipsim
{

// Runs the emulated chip paced to the wall clock, with its line on the pseudo-terminal: its USART, or
// on a chip with a software UART one pin at bit level. The host's bytes go on the line as they come,
// what the chip sends reaches the host when the line has carried it. Reports what the chip does on
// stdout (APP RUNNING) and, with --log, every byte on stderr.
class ChipSimulator
{
  public:
    ChipSimulator(const ChipOptions& options, EmulatedChip& chip, sim::LineEndpoint& line);

    // Runs until a session is over (with Once) or stopFd is readable (a signal). Returns the reason.
    std::string Run(int stopFd);
    // Writes the application flash to FlashOut, if set; throws std::runtime_error when that fails.
    void WriteFlashFile() const;
    // The line's faults (receive overruns, framing errors) and silicon check errors so far.
    const ChipLine& Line() const { return *m_line; }
    std::uint64_t Errors() const { return m_chip.ErrorCount(); }
    // Emulated time over wall time since power-on.
    double RealTimeRatio() const;
    // How far the chip fell behind the wall clock at worst (starved of CPU), in ms.
    double WorstLagMs() const { return m_worstLagMs; }

  private:
    using Clock = std::chrono::steady_clock;

    double NowMs() const;
    double CycleMs(std::uint64_t cycle) const;
    void Trace(ChipLine::Event event, std::uint8_t value, std::uint64_t cycle);
    void FlushTrace();
    void Note(const std::string& text) const;
    // What the host wrote: onto the line, or lost on an unpowered chip.
    void TakeHostInput(const std::string& input);
    void SendToHost(const std::string& bytes);

    ChipOptions m_options;
    sim::FlashOutFile m_flashOut;
    EmulatedChip& m_chip;
    std::optional<ChipUart> m_uart;
    std::unique_ptr<ChipLine> m_line;
    sim::LineEndpoint& m_pty;
    Clock::time_point m_start;
    Clock::time_point m_poweredAt;
    bool m_powered = false;
    bool m_hostOpen = false;
    bool m_heardHost = false;
    bool m_appStarted = false;
    bool m_writeFlash = false;
    double m_appStartedMs = -1;
    std::string m_traceKind;
    std::string m_traceBytes;
    double m_traceMs = 0;
    double m_worstLagMs = 0;
};

} // namespace quarzel::chipsim
