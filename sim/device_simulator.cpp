/*
 * Runs the simulated device against a steady clock in one loop. Run waits in ppoll for host bytes
 * or the next planned event; TakeInput feeds the bytes to the device and puts echo and answers,
 * stamped with their times, into two queues. SendDue merges what is due and passes it through the
 * adapter timer to the line, while MakeNoise and MakeTalk queue bytes the device sends unasked.
 * Times are microseconds since m_start. A condition on time in Run needs its entry in NextEventUs,
 * or it may be noticed only when the idle wait ends.
 */
#include "sim/device_simulator.h"

#include <algorithm>
#include <cstdio>
#include <poll.h>
#include <signal.h>

namespace quarzel::sim
{
namespace
{
// Noise of a busy line: no protocol byte among them, in either polarity.
constexpr std::uint8_t NoiseBytes[] = {0x00, 0x3C, 0xC3, 0xFF, 0x18};
// Unpaced, a busy line still gets a byte every millisecond: busier than any listener tolerates.
constexpr std::int64_t UnpacedNoiseGapUs = 1000;
// What the running application says now and then.
constexpr char StatusLine[] = "STATUS OK\r\n";

// A byte sent at another rate than the receiver's: framing garbage, never a protocol answer.
std::uint8_t Garbled(std::uint8_t value)
{
    const auto garbled = static_cast<std::uint8_t>((value ^ 0x5A) | 0x81);
    return garbled == 0xA6 || garbled == 0x59 ? 0xE7 : garbled;
}
// With --once, how long to wait after the start command for the host to let go of the line.
constexpr std::int64_t PtyLingerUs = 5'000'000;
constexpr std::int64_t TtyLingerUs = 500'000;
constexpr std::int64_t ClosedLinePollUs = 20'000;
constexpr std::int64_t IdlePollUs = 200'000;
} // namespace

// Only a pseudo-terminal gets a rate to pace by, since a real serial line takes its own time for
// each byte.
DeviceSimulator::DeviceSimulator(const SimulatorOptions& options, LineEndpoint& line)
    : m_options(options), m_flashOut(options.FlashOut), m_line(line), m_device(options.Device),
      m_pacer(line.IsPseudoTerminal() ? options.BaudRate : 0), m_start(std::chrono::steady_clock::now()),
      m_adapter(options.LatencyTimerMs, options.LatencyTimerFile)
{
}

std::int64_t DeviceSimulator::NowUs() const
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - m_start)
        .count();
}

void DeviceSimulator::Trace(const char* what, const std::string& bytes) const
{
    if (!m_options.Log || bytes.empty())
        return;
    std::string line;
    char item[8];
    for (unsigned char c : bytes)
    {
        std::snprintf(item, sizeof item, " %02X", c);
        line += item;
    }
    std::fprintf(stderr, "%10.3f %s%s\n", NowUs() / 1000.0, what, line.c_str());
}

void DeviceSimulator::WriteFlashFile() const
{
    m_flashOut.Write(m_device.FlashImage());
}

void DeviceSimulator::TakeInput(const std::string& bytes)
{
    if (bytes.empty() || m_hangUpAtUs >= 0)
        return;
    m_heardHost = true;
    Trace("RX", bytes);
    // The device is pure logic, so it answers each byte at once; only the line times are kept:
    // each answer leaves when the byte would have arrived, plus the device's own work.
    std::int64_t now = NowUs();
    for (unsigned char c : bytes)
    {
        std::int64_t arrival = m_pacer.Paced() ? m_pacer.Arrival(now) : now;
        // The echo repeats the byte as it was on the wire, before Invert is undone, and is queued
        // ahead of the WrongBaud check, so a device that hears nothing usable still has its echo.
        if (m_options.OneWire)
            m_echo.push_back({arrival, m_options.EchoInverted ? static_cast<std::uint8_t>(~c) : c});
        if (m_options.Device.Fault == DeviceFault::WrongBaud)
            continue;
        std::uint8_t value = m_options.Invert ? static_cast<std::uint8_t>(~c) : c;
        DeviceReply reply = m_device.Receive(value, arrival / 1000);
        if (reply.Started)
            m_startedAtUs = arrival;
        // Done before the verdict is even queued, so a host that has read the verdict finds the
        // flash file already written.
        if (reply.FlashWritten)
            WriteFlashFile();
        // A byte arriving at 20000 us with a DelayMs of 5 is answered no earlier than 25000 us.
        std::int64_t notBefore = arrival + std::int64_t{reply.DelayMs} * 1000;
        for (unsigned char answer : reply.Bytes)
        {
            std::uint8_t out = m_options.Invert ? static_cast<std::uint8_t>(~answer) : answer;
            m_outgoing.push_back({m_pacer.Departure(notBefore), out});
        }
        // The rest of the batch is lost with the line; Run closes it once this time has come.
        if (reply.HangUp)
        {
            m_hangUpAtUs = arrival;
            return;
        }
    }
}

void DeviceSimulator::SendDue(std::int64_t nowUs)
{
    // Echo and answers share the wire; send them in the order of their times.
    std::string due;
    std::string echoed;
    std::string answered;
    for (;;)
    {
        bool answerDue = !m_outgoing.empty() && m_outgoing.front().AtUs <= nowUs;
        bool echoDue = !m_echo.empty() && m_echo.front().AtUs <= nowUs;
        if (!answerDue && !echoDue)
            break;
        // On equal times the echo goes first.
        bool takeEcho = echoDue && (!answerDue || m_echo.front().AtUs <= m_outgoing.front().AtUs);
        std::deque<Timed>& queue = takeEcho ? m_echo : m_outgoing;
        due.push_back(static_cast<char>(queue.front().Value));
        (takeEcho ? echoed : answered).push_back(static_cast<char>(queue.front().Value));
        queue.pop_front();
    }
    if (!due.empty())
    {
        Trace("ECHO", echoed);
        Trace("TX", answered);
    }
    // Called even with nothing due, because bytes held from earlier may have reached their release
    // time.
    const std::string passed = m_adapter.Hold(due, nowUs);
    if (passed.empty())
        return;
    if (m_adapter.Active())
        Trace("ADAPTER", passed);
    m_line.Write(passed);
}

void DeviceSimulator::Transmit(std::uint8_t value, std::int64_t notBeforeUs)
{
    if (m_options.Device.Fault == DeviceFault::WrongBaud)
        value = Garbled(value);
    if (m_options.Invert)
        value = static_cast<std::uint8_t>(~value);
    m_outgoing.push_back({m_pacer.Departure(notBeforeUs), value});
}

void DeviceSimulator::MakeTalk(std::int64_t nowUs)
{
    const std::int64_t periodUs = std::int64_t{m_options.Device.AppTalkMs} * 1000;
    if (periodUs <= 0 || m_device.CurrentState() != BootloaderDevice::State::Application ||
        nowUs < std::int64_t{m_options.Device.PowerOnAfterMs} * 1000)
        return;
    while (m_nextTalkUs <= nowUs)
    {
        // The bound leaves out the string's closing zero: sizeof is 12, and 11 bytes are sent.
        for (std::size_t i = 0; i + 1 < sizeof StatusLine; ++i)
            Transmit(static_cast<std::uint8_t>(StatusLine[i]), nowUs);
        // After a long gap the schedule jumps to nowUs rather than replaying each missed period.
        m_nextTalkUs = std::max(m_nextTalkUs + periodUs, nowUs);
    }
}

void DeviceSimulator::MakeNoise(std::int64_t nowUs)
{
    if (m_options.Device.Fault != DeviceFault::Busy ||
        nowUs < std::int64_t{m_options.Device.PowerOnAfterMs} * 1000)
        return;
    while (m_nextNoiseUs <= nowUs)
    {
        std::uint8_t value = NoiseBytes[m_noiseIndex++ % std::size(NoiseBytes)];
        std::int64_t at = m_pacer.Departure(std::max(m_nextNoiseUs, nowUs));
        m_outgoing.push_back({at, value});
        // Unpaced, lost time is not made up: due at 3000 and run at 5400, the next byte comes at
        // 6400.
        m_nextNoiseUs = m_pacer.Paced() ? at : std::max(m_nextNoiseUs, nowUs) + UnpacedNoiseGapUs;
    }
}

std::int64_t DeviceSimulator::NextEventUs() const
{
    std::int64_t next = -1;
    auto consider = [&next](std::int64_t at) { next = next < 0 ? at : std::min(next, at); };
    if (!m_echo.empty())
        consider(m_echo.front().AtUs);
    if (m_hangUpAtUs >= 0)
        consider(m_hangUpAtUs);
    if (!m_outgoing.empty())
        consider(m_outgoing.front().AtUs);
    // Before power-on no noise is made, so without the max its past time would make Run spin.
    if (m_options.Device.Fault == DeviceFault::Busy)
        consider(std::max(m_nextNoiseUs, std::int64_t{m_options.Device.PowerOnAfterMs} * 1000));
    if (m_options.Device.AppTalkMs > 0 && m_device.CurrentState() == BootloaderDevice::State::Application)
        consider(std::max(m_nextTalkUs, std::int64_t{m_options.Device.PowerOnAfterMs} * 1000));
    if (m_adapter.ReleaseUs() >= 0)
        consider(m_adapter.ReleaseUs());
    if (m_options.Once && m_startedAtUs >= 0)
        consider(m_startedAtUs + (m_line.IsPseudoTerminal() ? PtyLingerUs : TtyLingerUs));
    return next;
}

void DeviceSimulator::LineClosed()
{
    // Bytes meant for the old host must not reach the next one.
    m_echo.clear();
    m_outgoing.clear();
    m_adapter.Clear();
    m_device.LineClosed();
    // Cleared so that hang-ups seen on later rounds do not count as the end of another session.
    m_heardHost = false;
    m_startedAtUs = -1;
}

std::string DeviceSimulator::Run(int stopFd)
{
    for (;;)
    {
        std::int64_t now = NowUs();
        // Goes before the hang-up check, so bytes due by then are handed to the adapter or the
        // line before it closes.
        SendDue(now);
        if (m_hangUpAtUs >= 0 && now >= m_hangUpAtUs)
        {
            m_line.Close();
            return "hang-up";
        }
        MakeNoise(now);
        MakeTalk(now);
        if (m_options.Once && m_startedAtUs >= 0 &&
            now >= m_startedAtUs + (m_line.IsPseudoTerminal() ? PtyLingerUs : TtyLingerUs))
            return "firmware started";

        std::int64_t next = NextEventUs();
        std::int64_t waitUs = next < 0 ? IdlePollUs : std::clamp<std::int64_t>(next - now, 0, IdlePollUs);
        timespec timeout{static_cast<time_t>(waitUs / 1'000'000),
                         static_cast<long>(waitUs % 1'000'000) * 1000};
        pollfd fds[2] = {{m_line.Fd(), POLLIN, 0}, {stopFd, POLLIN, 0}};
        int ready = ppoll(fds, stopFd >= 0 ? 2 : 1, &timeout, nullptr);
        // A timeout, or a wait broken off by a signal: the next round looks at the clock again.
        if (ready <= 0)
            continue;
        if (stopFd >= 0 && fds[1].revents)
            return "signal";
        bool open = true;
        // Read before the hang-up is looked at, since a host's last bytes can arrive together with
        // it.
        if (fds[0].revents & POLLIN)
        {
            std::string input;
            open = m_line.ReadAvailable(input);
            TakeInput(input);
        }
        if (!open || (fds[0].revents & (POLLHUP | POLLERR)))
        {
            // The host has closed the pseudo-terminal.
            bool sessionOver = m_heardHost || m_startedAtUs >= 0;
            if (sessionOver && m_options.Once)
                return m_startedAtUs >= 0 ? "firmware started" : "line closed";
            if (sessionOver)
                LineClosed();
            // A closed line makes ppoll return at once, so without this pause the loop would spin;
            // waiting on stopFd keeps a signal effective.
            timespec pause{0, ClosedLinePollUs * 1000};
            pollfd stop{stopFd, POLLIN, 0};
            if (ppoll(&stop, stopFd >= 0 ? 1 : 0, &pause, nullptr) > 0)
                return "signal";
        }
    }
}

} // namespace quarzel::sim
