/*
 * Plays both the port and the device behind it on a shared virtual clock. Written bytes queue in
 * m_tx with the time they leave; Deliver then hands them to the echo, the script and the
 * responder, whose answers go into m_rx in order of arrival. Nothing runs by itself: host calls
 * deliver what is due, and a waiting read moves the clock to the next arrival or to its deadline.
 */
#include "tests/support/fake_serial_port.h"

#include "platform/serial_error.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace quarzel::test
{
namespace
{

// The largest time, so a missing arrival loses in std::min and lies beyond a real limit without a
// special case.
constexpr std::int64_t Never = std::numeric_limits<std::int64_t>::max();

} // namespace

FakeSerialPort::FakeSerialPort(FakeClock& clock) : m_clock(clock) {}

FakeSerialPort::Call& FakeSerialPort::Record(Op op, int arg, const std::string& data)
{
    // The reference holds until m_calls grows. The reads keep an index instead, since the read
    // hook could call the port again.
    m_calls.push_back(Call{op, arg, data, m_clock.NowMs(), 0});
    return m_calls.back();
}

std::string FakeSerialPort::Text(std::error_code code)
{
    if (code == SerialErrc::Timeout)
        return "Timeout";
    if (code == SerialErrc::NotOpen)
        return "Port not open";
    if (code == SerialErrc::HangUp)
        return "Device hung up";
    return "Error " + std::to_string(code.value());
}

void FakeSerialPort::Fail(std::error_code code, const std::string& context)
{
    throw SerialError(code, Text(code), context);
}

void FakeSerialPort::CheckOpen() const
{
    if (!m_open)
        Fail(SerialErrc::NotOpen);
}

void FakeSerialPort::OpenPort(const std::string& name)
{
    Record(Op::OpenPort, 0, name);
    m_open = true;
}

void FakeSerialPort::ConfigurePort(int baudRate, int dataBits, char parity, int stopBits, bool, bool)
{
    // Recorded before the checks, so a refused call still shows in Calls. The baud rate is checked
    // but sets no timing; SetLineRate does that.
    Record(Op::ConfigurePort, baudRate);
    CheckOpen();
    // The same settings as the real ports take.
    const std::error_code invalid = std::make_error_code(std::errc::invalid_argument);
    if (baudRate <= 0)
        Fail(SerialErrc::BadBaudRate, std::to_string(baudRate));
    if (dataBits < 5 || dataBits > 8)
        Fail(invalid, "data bits");
    if (std::string("NnEeOo").find(parity) == std::string::npos)
        Fail(invalid, "parity");
    if (stopBits < 0 || stopBits > 2)
        Fail(invalid, "stop bits");
}

void FakeSerialPort::SetDTR(bool asserted)
{
    Record(Op::SetDTR, asserted ? 1 : 0);
    CheckOpen();
}

void FakeSerialPort::ClosePort() noexcept
{
    Record(Op::ClosePort, 0);
    m_open = false;
    // Bytes that had not left are lost to the device, and answers under way are lost to the host.
    m_tx.clear();
    m_rx.clear();
}

// ---- output ----

void FakeSerialPort::WriteByte(std::uint8_t value)
{
    Write(Op::WriteByte, std::string(1, static_cast<char>(value)));
}

void FakeSerialPort::WriteBytes(const std::string& data)
{
    Write(Op::WriteBytes, data);
}

void FakeSerialPort::Write(Op op, const std::string& data)
{
    Record(op, static_cast<int>(data.size()), data);
    // Bytes of earlier writes that are due reach the device even when this write fails.
    DeliverUntil(m_clock.NowMs());
    CheckOpen();
    if (m_writeError)
        Fail(m_writeError);

    const std::size_t write = m_writeCount++;
    const std::int64_t nowUs = m_clock.NowMs() * 1000;
    // Bytes queue behind those of earlier writes. The line is tracked in microseconds because a
    // byte at 115200 baud takes 86 of them, and rounding each to a millisecond would add up.
    std::int64_t freeUs = std::max(nowUs, m_txFreeUs);
    // An empty write queues no byte, so it has no last byte and the responder is not called for
    // it.
    for (std::size_t i = 0; i < data.size(); ++i)
    {
        // At 9600 baud a byte takes 1041 microseconds. Starting from 0, three bytes are done at
        // 1041, 2082 and 3123, which round up to 2, 3 and 4 ms.
        if (m_baud > 0)
            freeUs += 10'000'000LL / m_baud;
        const std::int64_t leaveAt = (freeUs + 999) / 1000;
        m_tx.push_back(TxByte{leaveAt, static_cast<std::uint8_t>(data[i]), write, i + 1 == data.size()});
    }
    m_txFreeUs = freeUs;
    DeliverUntil(m_clock.NowMs());
}

void FakeSerialPort::DrainOutput()
{
    Record(Op::DrainOutput, 0);
    CheckOpen();
    if (!m_tx.empty())
        m_clock.AdvanceTo(m_tx.back().leaveAt);
    DeliverUntil(m_clock.NowMs());
}

void FakeSerialPort::PurgeBuffers()
{
    Record(Op::PurgeBuffers, 0);
    CheckOpen();
    const std::int64_t now = m_clock.NowMs();
    DeliverUntil(now);
    // The last byte of a write cut short never comes, so its first part must go too, or the
    // responder would get it joined to the next write.
    if (!m_tx.empty())
        m_currentWrite.clear();
    m_tx.clear();
    m_txFreeUs = now * 1000;
    // Drops what has arrived by now; an answer due later still comes in after the purge.
    while (!m_rx.empty() && m_rx.front().at <= now)
        m_rx.pop_front();
    m_noiseNext = std::max(m_noiseNext, now);
}

// ---- device side ----

void FakeSerialPort::DeliverUntil(std::int64_t time)
{
    while (!m_tx.empty() && m_tx.front().leaveAt <= time)
    {
        const TxByte byte = m_tx.front();
        m_tx.pop_front();
        Deliver(byte);
    }
}

void FakeSerialPort::Deliver(const TxByte& byte)
{
    const char c = static_cast<char>(byte.value);
    m_delivered.push_back(c);
    // The echo goes first, so it is read before an answer that arrives in the same millisecond.
    if (m_echo)
        Arrive(byte.leaveAt, std::string(1, c));
    m_sinceStep.push_back(c);
    RunSteps(byte.leaveAt);
    m_currentWrite.push_back(c);
    if (byte.lastOfWrite)
    {
        if (m_responder)
        {
            // The responder sets the delay through this variable; a negative one counts as 0.
            int delay = 0;
            const std::string answer = m_responder(m_currentWrite, delay);
            Arrive(byte.leaveAt + std::max(delay, 0), answer);
        }
        m_currentWrite.clear();
    }
}

void FakeSerialPort::RunSteps(std::int64_t at)
{
    // Loops because a step with an empty trigger fires right after the one before it.
    while (m_step < m_steps.size())
    {
        const Step& step = m_steps[m_step];
        // The trigger must be the end of what came since the last step: A5 06 fires after 00 A5
        // 06, but not after A5 06 00.
        const bool fires =
            step.trigger.empty() || (m_sinceStep.size() >= step.trigger.size() &&
                                     m_sinceStep.compare(m_sinceStep.size() - step.trigger.size(),
                                                         step.trigger.size(), step.trigger) == 0);
        if (!fires)
            return;
        // Delays count from the same moment and do not add up. A step with delay 5 at time 100,
        // followed by an empty trigger with delay 2, arrives at 105 and 102.
        Arrive(at + step.delayMs, step.answer);
        ++m_step;
        // Bytes that fired one step cannot count towards the next.
        m_sinceStep.clear();
    }
}

void FakeSerialPort::Arrive(std::int64_t at, const std::string& bytes)
{
    for (char c : bytes)
    {
        // upper_bound puts a byte behind those with the same time, so the bytes of one answer keep
        // their order.
        auto pos = std::upper_bound(m_rx.begin(), m_rx.end(), at,
                                    [](std::int64_t t, const RxByte& b) { return t < b.at; });
        m_rx.insert(pos, RxByte{at, static_cast<std::uint8_t>(c)});
    }
}

void FakeSerialPort::Then(const std::string& trigger, const std::string& answer, int delayMs)
{
    m_steps.push_back(Step{trigger, answer, delayMs});
    // The new step may fire at once, if it is next in line and its trigger is empty or already
    // matches the bytes received.
    RunSteps(m_clock.NowMs());
}

void FakeSerialPort::SetNoise(std::uint8_t value, std::int64_t startMs, int periodMs)
{
    m_noise = true;
    m_noiseValue = value;
    m_noiseNext = startMs;
    // A period of 0 would leave the noise due at the same time for good, and reading it would not
    // move the clock.
    m_noisePeriod = std::max(periodMs, 1);
}

void FakeSerialPort::Feed(const std::string& bytes, std::int64_t atMs)
{
    Arrive(atMs, bytes);
}

// ---- input ----

bool FakeSerialPort::NextArrival(std::int64_t limit, std::int64_t& at)
{
    const std::int64_t now = m_clock.NowMs();
    for (;;)
    {
        const std::int64_t rx = m_rx.empty() ? Never : m_rx.front().at;
        const std::int64_t noise = m_noise ? std::max(m_noiseNext, now) : Never;
        const std::int64_t next = std::min(rx, noise);
        // A byte still leaving may make the device answer before the next known arrival.
        if (!m_tx.empty() && m_tx.front().leaveAt <= next && m_tx.front().leaveAt <= limit)
        {
            const TxByte byte = m_tx.front();
            m_tx.pop_front();
            Deliver(byte);
            continue;
        }
        if (next > limit)
            return false;
        // A byte that arrived in the past is reported as readable now.
        at = std::max(next, now);
        return true;
    }
}

std::uint8_t FakeSerialPort::TakeNext(std::int64_t at)
{
    const std::int64_t noise = m_noise ? std::max(m_noiseNext, at) : Never;
    // Expects the time NextArrival gave after returning true. A real byte wins over noise due at
    // the same time.
    if (!m_rx.empty() && m_rx.front().at <= noise)
    {
        const std::uint8_t value = m_rx.front().value;
        m_rx.pop_front();
        return value;
    }
    // Counted from the time it is read, so unread noise does not pile up: after a jump of 100 ms
    // one byte is due, not 100.
    m_noiseNext = at + m_noisePeriod;
    return m_noiseValue;
}

void FakeSerialPort::ReadFault()
{
    // The hook runs before the checks, so it can close the port or set an error for this same
    // read.
    if (m_readHook)
        m_readHook();
    CheckOpen();
    if (m_readError)
        Fail(m_readError);
}

std::optional<std::uint8_t> FakeSerialPort::ReadByte(int timeoutMs)
{
    const std::size_t index = m_calls.size();
    Record(Op::ReadByte, timeoutMs).extra = timeoutMs;
    ReadFault();
    DeliverUntil(m_clock.NowMs());
    // Taken after the hook, so time the hook spends is not part of the limit. A negative limit
    // acts as 0 and still returns a byte that has arrived.
    const std::int64_t deadline = m_clock.NowMs() + std::max(timeoutMs, 0);
    std::int64_t at = 0;
    if (!NextArrival(deadline, at))
    {
        m_clock.AdvanceTo(deadline);
        DeliverUntil(deadline);
        return std::nullopt;
    }
    m_clock.AdvanceTo(at);
    const std::uint8_t value = TakeNext(at);
    m_calls[index].data = std::string(1, static_cast<char>(value));
    return value;
}

std::string FakeSerialPort::ReadBytes(int count, int timeoutMs)
{
    const std::size_t index = m_calls.size();
    Record(Op::ReadBytes, count).extra = timeoutMs;
    ReadFault();
    DeliverUntil(m_clock.NowMs());
    const std::int64_t deadline = m_clock.NowMs() + std::max(timeoutMs, 0);
    std::string got;
    // One deadline covers the whole read, not each byte. A count of 0 or less returns at once with
    // nothing.
    while (static_cast<int>(got.size()) < count)
    {
        std::int64_t at = 0;
        if (!NextArrival(deadline, at))
        {
            m_clock.AdvanceTo(deadline);
            DeliverUntil(deadline);
            m_calls[index].data = got;
            return got;
        }
        m_clock.AdvanceTo(at);
        got.push_back(static_cast<char>(TakeNext(at)));
    }
    m_calls[index].data = got;
    return got;
}

bool FakeSerialPort::WaitReadable(int timeoutMs)
{
    const std::size_t index = m_calls.size();
    Record(Op::WaitReadable, timeoutMs);
    ReadFault();
    DeliverUntil(m_clock.NowMs());
    const std::int64_t deadline = m_clock.NowMs() + std::max(timeoutMs, 0);
    std::int64_t at = 0;
    if (!NextArrival(deadline, at))
    {
        m_clock.AdvanceTo(deadline);
        DeliverUntil(deadline);
        return false;
    }
    // The byte stays queued, so a ReadByte(0) right after this returns it.
    m_clock.AdvanceTo(at);
    m_calls[index].extra = 1;
    return true;
}

// ---- records ----

std::string FakeSerialPort::Written() const
{
    std::string all;
    // Includes writes that failed and bytes purged before they left, unlike Delivered.
    for (const Call& call : m_calls)
        if (call.op == Op::WriteByte || call.op == Op::WriteBytes)
            all += call.data;
    return all;
}

std::vector<std::string> FakeSerialPort::Writes() const
{
    std::vector<std::string> writes;
    for (const Call& call : m_calls)
        if (call.op == Op::WriteByte || call.op == Op::WriteBytes)
            writes.push_back(call.data);
    return writes;
}

std::string Hex(const std::string& bytes)
{
    std::string text;
    char buf[4];
    for (char c : bytes)
    {
        // Without the cast to uint8_t, a signed char such as A5 would widen to FFFFFFA5 and not
        // fit in buf.
        std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>(static_cast<std::uint8_t>(c)));
        if (!text.empty())
            text += ' ';
        text += buf;
    }
    return text;
}

std::string Bytes(const std::string& hex)
{
    std::string bytes;
    std::size_t i = 0;
    while (i < hex.size())
    {
        // Spaces are skipped between pairs, so "A506" and "A5 06" give the same bytes; a single
        // digit at the end throws.
        if (hex[i] == ' ')
        {
            ++i;
            continue;
        }
        if (i + 1 >= hex.size())
            throw std::invalid_argument("odd hex text: " + hex);
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

} // namespace quarzel::test
