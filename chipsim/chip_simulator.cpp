/*
 * Couples an emulated chip to a pseudo-terminal in real time. The constructor picks the kind of
 * line and hooks callbacks into chip and line; those run while Run steps the chip, so they print,
 * trace or set flags that the loop acts on afterwards. Each pass of Run reads the host's bytes
 * onto the line, advances the chip to just past the wall clock, hands over what has reached the
 * host by now, then sleeps in ppoll. Two time scales meet here: milliseconds since Run began, and
 * chip cycles, which start at power-on.
 */
#include "chipsim/chip_simulator.h"

#include "chipsim/pin_line.h"
#include "chipsim/serial_line.h"

#include <sim_avr.h>

#include <algorithm>
#include <cstdio>
#include <poll.h>
#include <signal.h>

namespace quarzel::chipsim
{
namespace
{
// How far the chip may run ahead of the wall clock before chipsim sleeps.
constexpr double LeadMs = 0.2;
// Instructions between two looks at the wall clock.
constexpr int StepsPerCheck = 1000;
// A pseudo-terminal tells no one when its slave is opened: look this often.
constexpr double ClosedLineCheckMs = 5.0;
// While the chip keeps up (or falls behind), the line is still read this often.
constexpr double InputCheckMs = 0.5;
// With --once: how long the application may run after a session before chipsim ends.
constexpr double LingerMs = 5000.0;
} // namespace

ChipSimulator::ChipSimulator(const ChipOptions& options, EmulatedChip& chip, sim::LineEndpoint& line)
    : m_options(options), m_flashOut(options.FlashOut), m_chip(chip), m_pty(line), m_start(Clock::now())
{
    const ChipModel& model = chip.Model();
    if (model.SoftwareUart())
    {
        // One wire: both ends always hear both transmitters.
        m_options.OneWire = true;
        // The pin's name is taken apart by position: "PB0" gives port 'B' and pin '0' - '0' = 0,
        // so only single-digit pins fit.
        m_line = std::make_unique<PinLine>(chip.Avr(), model.Line[1], model.Line[2] - '0',
                                           options.Baud.value_or(model.Baud), options.Invert);
    }
    else
    {
        // The UART must exist before the SerialLine that is given a reference to it; m_uart is
        // also declared before m_line, so it is destroyed after it.
        m_uart.emplace(chip.Avr());
        m_line = std::make_unique<SerialLine>(chip.Avr(), *m_uart, options.OneWire, options.Invert);
    }
    m_chip.OnReset([this] { m_line->Rearm(); });
    m_line->OnEvent([this](ChipLine::Event event, std::uint8_t value, std::uint64_t cycle)
                    { Trace(event, value, cycle); });
    m_chip.OnAppRunning(
        [this]
        {
            std::printf("APP RUNNING\n");
            std::fflush(stdout);
            Note("application drives its pin");
        });
    m_chip.OnApplicationStarted(
        [this]
        {
            Note("application started");
            // An application that starts before the host has written anything is no session: it
            // neither ends a --once run nor triggers the flash file.
            if (m_heardHost)
            {
                m_appStarted = true;
                m_appStartedMs = NowMs();
                // Only a flag, because this runs in the middle of a chip step; Run writes the file
                // once the chip has returned.
                m_writeFlash = true;
            }
        });
    m_chip.OnError([](const std::string& what)
                   { std::fprintf(stderr, "quarzel-chipsim: ERROR: %s\n", what.c_str()); });
}

double ChipSimulator::NowMs() const
{
    return std::chrono::duration<double, std::milli>(Clock::now() - m_start).count();
}

double ChipSimulator::CycleMs(std::uint64_t cycle) const
{
    // Puts a chip cycle on NowMs's scale: at 16 MHz and power-on after 500 ms, cycle 16000 is 500
    // + 1 = 501 ms.
    return static_cast<double>(m_options.PowerOnAfterMs) +
           static_cast<double>(cycle) * 1000.0 / static_cast<double>(m_chip.Avr()->frequency);
}

double ChipSimulator::RealTimeRatio() const
{
    if (!m_powered)
        return 0;
    const double wallMs = std::chrono::duration<double, std::milli>(Clock::now() - m_poweredAt).count();
    // CycleMs includes the unpowered time, which is taken off again so that both sides count from
    // power-on.
    return wallMs > 0 ? (CycleMs(m_chip.Cycle()) - m_options.PowerOnAfterMs) / wallMs : 0;
}

void ChipSimulator::Note(const std::string& text) const
{
    if (m_options.Log)
        std::fprintf(stderr, "%10.3f %s\n", NowMs(), text.c_str());
}

void ChipSimulator::Trace(ChipLine::Event event, std::uint8_t value, std::uint64_t cycle)
{
    if (!m_options.Log)
        return;
    // Indexed by ChipLine::Event, so the order must follow that enum.
    static const char* const Kinds[] = {"RX", "OVERRUN", "TX", "ECHO", "FRAMING"};
    const std::string kind = Kinds[static_cast<int>(event)];
    if (kind != m_traceKind)
    {
        // Bytes of one kind share a line, stamped with the first byte's time; a new kind must
        // print the old line before its stamp is overwritten.
        FlushTrace();
        m_traceKind = kind;
        m_traceMs = CycleMs(cycle);
    }
    // A space, two hex digits and the terminating zero fill the four characters exactly.
    char item[4];
    std::snprintf(item, sizeof item, " %02X", value);
    m_traceBytes += item;
}

void ChipSimulator::FlushTrace()
{
    if (!m_traceBytes.empty())
        std::fprintf(stderr, "%10.3f %s%s\n", m_traceMs, m_traceKind.c_str(), m_traceBytes.c_str());
    m_traceBytes.clear();
    m_traceKind.clear();
}

void ChipSimulator::WriteFlashFile() const
{
    const std::vector<std::uint8_t> flash = m_chip.ApplicationFlash();
    m_flashOut.Write(std::string(flash.begin(), flash.end()));
}

void ChipSimulator::TakeHostInput(const std::string& input)
{
    if (input.empty())
        return;
    m_heardHost = true;
    if (m_powered)
    {
        m_line->FromHost(input);
        return;
    }
    if (m_options.Log)
        std::fprintf(stderr, "%10.3f RX unpowered, %zu bytes lost\n", NowMs(), input.size());
    // The wire still echoes what the host sends; the unpowered chip hears nothing.
    if (m_options.OneWire)
        SendToHost(input);
}

void ChipSimulator::SendToHost(const std::string& bytes)
{
    // Bytes sent while the host has the line closed are dropped, not kept for its next opening.
    if (!bytes.empty() && m_hostOpen)
        m_pty.Write(bytes);
}

std::string ChipSimulator::Run(int stopFd)
{
    m_start = Clock::now();
    m_powered = m_options.PowerOnAfterMs == 0;
    m_poweredAt = m_start;
    const double cyclesPerMs = static_cast<double>(m_chip.Avr()->frequency) / 1000.0;
    // Far enough in the past that the first pass reads the line at once.
    double lastInputCheckMs = -1e9;
    for (;;)
    {
        double now = NowMs();
        if (!m_powered && now >= m_options.PowerOnAfterMs)
        {
            m_powered = true;
            m_poweredAt = Clock::now();
            Note("power on");
        }

        // The host's side: is it there, what did it write.
        const double checkEvery = m_hostOpen ? InputCheckMs : ClosedLineCheckMs;
        if (now - lastInputCheckMs >= checkEvery)
        {
            lastInputCheckMs = now;
            std::string input;
            const bool open = m_pty.ReadAvailable(input);
            if (m_hostOpen && !open)
            {
                Note("host closed the line");
                m_line->DropForHost();
                if (m_options.Once && m_heardHost)
                    return m_appStarted ? "firmware started" : "line closed";
            }
            else if (!m_hostOpen && open)
            {
                Note("host opened the line");
            }
            // Set before the input is handled, since the echo for an unpowered chip goes through
            // SendToHost, which checks it.
            m_hostOpen = open;
            TakeHostInput(input);
        }

        double waitMs = ClosedLineCheckMs;
        if (m_powered)
        {
            const double wallMs =
                std::chrono::duration<double, std::milli>(Clock::now() - m_poweredAt).count();
            // Cycle 0 is the moment of power-on. At 16 MHz and 10 ms of wall time the target is
            // (10 + 0.2) * 16000 = 163200 cycles; StepsPerCheck may end the run earlier.
            const auto target = static_cast<std::uint64_t>((wallMs + LeadMs) * cyclesPerMs);
            if (!m_chip.Halted())
                m_chip.Run(target, StepsPerCheck);
            // The chip may run ahead of the wall clock; the host hears nothing before its time, so its
            // answers cannot come sooner after the chip's bytes than a real host's.
            const double heardMs =
                std::chrono::duration<double, std::milli>(Clock::now() - m_poweredAt).count();
            // The smaller of the two limits counts: a chip that lags has sent nothing beyond its
            // own cycle, and one that leads is held back to the wall clock.
            SendToHost(m_line->TakeForHost(
                std::min(m_chip.Cycle(), static_cast<std::uint64_t>(heardMs * cyclesPerMs))));
            FlushTrace();
            if (m_writeFlash)
            {
                m_writeFlash = false;
                WriteFlashFile();
            }
            const double chipMs = static_cast<double>(m_chip.Cycle()) / cyclesPerMs;
            // The chip's lead over the wall clock is the time to sleep. A halted chip's cycles
            // stand still, so it would seem ever further behind; it gets the slow polling interval
            // and is kept out of the worst lag.
            waitMs = m_chip.Halted() ? ClosedLineCheckMs : chipMs - wallMs;
            if (!m_chip.Halted())
                m_worstLagMs = std::max(m_worstLagMs, wallMs - chipMs);
            if (waitMs < LeadMs && !m_chip.Halted())
            {
                // Behind or just level: keep running, looking at the line and the signals now and then.
                if (NowMs() - lastInputCheckMs < InputCheckMs)
                    continue;
                // A zero timeout makes ppoll a mere look at the descriptors, so a chip that never
                // catches up still notices the stop signal.
                waitMs = 0;
            }
        }
        else
        {
            waitMs = std::min(ClosedLineCheckMs, m_options.PowerOnAfterMs - now);
        }
        // Reached while the host keeps the line open after the application has started; closing it
        // ends the run earlier, above.
        if (m_options.Once && m_appStarted && NowMs() - m_appStartedMs >= LingerMs)
            return "firmware started";

        if (waitMs < 0)
            waitMs = 0;
        const auto waitNs = static_cast<long long>(waitMs * 1e6);
        timespec timeout{static_cast<time_t>(waitNs / 1'000'000'000),
                         static_cast<long>(waitNs % 1'000'000'000)};
        pollfd fds[2] = {{stopFd, POLLIN, 0}, {m_pty.Fd(), POLLIN, 0}};
        // With the line closed only stopFd is polled, and the timeout paces the checks for a new
        // opening.
        const int ready = ppoll(fds, m_hostOpen ? 2 : 1, &timeout, nullptr);
        if (ready > 0 && (fds[0].revents & POLLIN))
            return "signal";
        // Data or a hang-up makes the next pass read the line at once instead of waiting out
        // InputCheckMs.
        if (ready > 0 && m_hostOpen && fds[1].revents)
            lastInputCheckMs = -1e9;
    }
}

} // namespace quarzel::chipsim
