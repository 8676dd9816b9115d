/*
 * Bytes travel both ways between the host and the UART, each held until the cycle its frame ends.
 * FromHost queues bytes and StartHostByte sends one at a time; Transmit works out its arrival and
 * Insert files it in m_toChip. A simavr cycle timer runs DeliverDue, which hands due bytes to the
 * UART and starts the next host byte. Bytes from the chip enter through the OnTransmit callback
 * and wait in m_toHost until TakeForHost collects them.
 */
#include "chipsim/serial_line.h"

#include <sim_avr.h>
#include <sim_cycle_timers.h>

#include <algorithm>

namespace quarzel::chipsim
{

SerialLine::SerialLine(avr_t* avr, ChipUart& uart, bool oneWire, bool invert)
    : m_avr(avr), m_uart(uart), m_oneWire(oneWire), m_invert(invert ? 0xFF : 0x00)
{
    m_uart.OnTransmit([this](std::uint8_t value) { FromChip(value); });
}

SerialLine::~SerialLine()
{
    // The callback and the timer both hold this object's address, so both must go before it does.
    m_uart.OnTransmit(nullptr);
    avr_cycle_timer_cancel(m_avr, &DeliverDue, this);
}

std::uint64_t SerialLine::Transmit(bool fromHost)
{
    const std::uint64_t now = m_avr->cycle;
    std::uint64_t& free = fromHost ? m_hostFree : m_chipFree;
    std::uint64_t& runFrom = fromHost ? m_hostRunFrom : m_chipRunFrom;
    const std::uint64_t start = std::max(now, free);
    // A gap starts a new run; a frame that begins exactly at free extends the old one. With free
    // at 1000 and 200-cycle frames, a call at 900 ends at 1200, and one at 1500 starts a new run
    // and ends at 1700.
    if (start > free)
        runFrom = start;
    free = start + m_uart.FrameCycles();
    if (m_oneWire)
    {
        // The other end's transmitter does not wait for this one: overlapping frames collide.
        const std::uint64_t otherFree = fromHost ? m_chipFree : m_hostFree;
        const std::uint64_t otherFrom = fromHost ? m_chipRunFrom : m_hostRunFrom;
        // Frames that only touch do not collide: if the other end's run ends at 1200, a frame
        // starting at 1200 is clear of it.
        if (start < otherFree && free > otherFrom)
            ++m_collisions;
    }
    return free;
}

void SerialLine::Insert(std::deque<Timed>& queue, Timed item)
{
    // Keeps the queue sorted by arrival, equal cycles in order of insertion; the readers look only
    // at the front.
    auto at = std::upper_bound(queue.begin(), queue.end(), item.At,
                               [](std::uint64_t cycle, const Timed& t) { return cycle < t.At; });
    queue.insert(at, item);
}

void SerialLine::FromHost(const std::string& bytes)
{
    m_hostPending.insert(m_hostPending.end(), bytes.begin(), bytes.end());
    // With a byte in flight, DeliverDue starts the next one.
    if (!m_hostInFlight)
        StartHostByte();
    ArmDelivery();
}

void SerialLine::StartHostByte()
{
    m_hostInFlight = !m_hostPending.empty();
    if (!m_hostInFlight)
        return;
    // Its frame time is the chip's setting when it starts: a chip that has not set up its UART yet
    // does not receive it.
    const std::uint8_t c = m_hostPending.front();
    m_hostPending.pop_front();
    const std::uint64_t arrival = Transmit(true);
    Insert(m_toChip, {arrival, static_cast<std::uint8_t>(c ^ m_invert), true});
    if (m_oneWire)
        Insert(m_toHost, {arrival, c, true});
}

void SerialLine::FromChip(std::uint8_t value)
{
    const std::uint64_t arrival = Transmit(false);
    Insert(m_toHost, {arrival, static_cast<std::uint8_t>(value ^ m_invert), false});
    if (m_oneWire)
    {
        // The chip hears its own byte uncomplemented. Marked as not from the host, it does not
        // start a host byte on delivery.
        Insert(m_toChip, {arrival, value, false});
        ArmDelivery();
    }
}

void SerialLine::ArmDelivery()
{
    // The new byte may be due before the one the timer was set for.
    avr_cycle_timer_cancel(m_avr, &DeliverDue, this);
    if (m_toChip.empty())
        return;
    const std::uint64_t now = m_avr->cycle;
    avr_cycle_timer_register(m_avr, m_toChip.front().At > now ? m_toChip.front().At - now : 0, &DeliverDue,
                             this);
}

void SerialLine::Rearm()
{
    // Status 0 means that no timer is registered; the queued bytes keep their arrival cycles.
    if (!m_toChip.empty() && avr_cycle_timer_status(m_avr, &DeliverDue, this) == 0)
        ArmDelivery();
}

std::uint64_t SerialLine::DeliverDue(avr_t* avr, std::uint64_t when, void* param)
{
    auto* self = static_cast<SerialLine*>(param);
    while (!self->m_toChip.empty() && self->m_toChip.front().At <= std::max<std::uint64_t>(when, avr->cycle))
    {
        const Timed item = self->m_toChip.front();
        self->m_toChip.pop_front();
        const ChipUart::Delivery delivery = self->m_uart.Deliver(item.Value);
        if (item.FromHost)
            self->StartHostByte();
        if (delivery == ChipUart::Delivery::Overrun)
        {
            ++self->m_overruns;
            self->Notify(Event::Overrun, item.Value, item.At);
        }
        else if (delivery == ChipUart::Delivery::Taken)
        {
            self->Notify(Event::ToChip, item.Value, item.At);
        }
    }
    // Re-armed by simavr when a cycle is returned.
    return self->m_toChip.empty() ? 0 : std::max<std::uint64_t>(self->m_toChip.front().At, when + 1);
}

std::string SerialLine::TakeForHost(std::uint64_t untilCycle)
{
    std::string due;
    while (!m_toHost.empty() && m_toHost.front().At <= untilCycle)
    {
        const Timed item = m_toHost.front();
        m_toHost.pop_front();
        due.push_back(static_cast<char>(item.Value));
        Notify(item.FromHost ? Event::Echo : Event::ToHost, item.Value, item.At);
    }
    return due;
}

} // namespace quarzel::chipsim
