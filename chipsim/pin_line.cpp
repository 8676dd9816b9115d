#include "chipsim/pin_line.h"

#include <avr_ioport.h>
#include <sim_avr.h>
#include <sim_cycle_timers.h>
#include <sim_io.h>
#include <sim_irq.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace quarzel::chipsim
{
namespace
{
constexpr int StopBit = 9;
constexpr int FrameBits = 10;
} // namespace

PinLine::PinLine(avr_t* avr, char port, int pin, std::uint32_t baud, bool invert)
    : m_avr(avr), m_port(port), m_mask(static_cast<std::uint8_t>(1u << pin)),
      m_cyclesPerBit(static_cast<double>(avr->frequency) / baud), m_invert(invert ? 0xFF : 0x00)
{
    for (avr_io_t* io = avr->io_port; io; io = io->next)
    {
        if (std::strcmp(io->kind, "port") != 0 || reinterpret_cast<avr_ioport_t*>(io)->name != port)
            continue;
        const auto* ioport = reinterpret_cast<avr_ioport_t*>(io);
        m_pinRegister = ioport->r_pin;
        m_ddrRegister = ioport->r_ddr;
        m_portRegister = ioport->r_port;
    }
    if (!m_pinRegister)
        throw std::runtime_error(std::string("the chip has no port ") + port);
    const std::uint32_t ioctl = AVR_IOCTL_IOPORT_GETIRQ(port);
    m_pinIrq = avr_io_getirq(avr, ioctl, pin);
    m_ddrIrq = avr_io_getirq(avr, ioctl, IOPORT_IRQ_DIRECTION_ALL);
    m_portIrq = avr_io_getirq(avr, ioctl, IOPORT_IRQ_REG_PORT);
    avr_irq_register_notify(m_ddrIrq, &DirectionWritten, this);
    avr_irq_register_notify(m_portIrq, &PortWritten, this);
    m_chipLevel = !(avr->data[m_ddrRegister] & m_mask) || (avr->data[m_portRegister] & m_mask);
    // The host's idle line: the pull-up.
    m_hostLevel = false;
    SetHostLevel(true, avr->cycle);
}

PinLine::~PinLine()
{
    avr_irq_unregister_notify(m_ddrIrq, &DirectionWritten, this);
    avr_irq_unregister_notify(m_portIrq, &PortWritten, this);
    avr_cycle_timer_cancel(m_avr, &HostBitDue, this);
    avr_cycle_timer_cancel(m_avr, &SampleDue, this);
}

std::uint64_t PinLine::BitEdge(int k) const
{
    return static_cast<std::uint64_t>(std::llround(k * m_cyclesPerBit));
}

std::uint64_t PinLine::BitMiddle(int k) const
{
    return static_cast<std::uint64_t>(std::llround((k + 0.5) * m_cyclesPerBit));
}

void PinLine::SetHostLevel(bool level, std::uint64_t cycle)
{
    if (level == m_hostLevel)
        return;
    const bool before = Wire();
    m_hostLevel = level;
    // What the pin reads while it is an input. The port module raises this value again on every
    // write to PORT or DDR (a plain IRQ raise would give way to the pin's pull-up setting there).
    avr_ioport_external_t external{};
    external.name = static_cast<unsigned char>(m_port);
    external.mask = m_mask;
    external.value = level ? m_mask : 0;
    avr_ioctl(m_avr, AVR_IOCTL_IOPORT_SET_EXTERNAL(m_port), &external);
    if (!(m_avr->data[m_ddrRegister] & m_mask))
        avr_raise_irq(m_pinIrq, level ? 1 : 0);
    WireChanged(before, cycle);
}

void PinLine::SetChipLevel(bool level, std::uint64_t cycle)
{
    if (level == m_chipLevel)
        return;
    const bool before = Wire();
    m_chipLevel = level;
    if (!level && cycle >= m_chipFrameEnd)
    {
        // The start edge of a frame from the chip (at the line rate, as the host hears it).
        m_chipFrameEnd = cycle + BitMiddle(StopBit);
        if (m_hostSending && cycle < m_hostFrameEnd)
            ++m_collisions;
    }
    WireChanged(before, cycle);
}

void PinLine::WireChanged(bool before, std::uint64_t cycle)
{
    if (before == Wire() || Wire() || m_receiving)
        return;
    // A falling edge on an idle receiver: a start bit, to be confirmed in its middle.
    m_receiving = true;
    m_receivingOwn = !m_hostLevel;
    m_receiveStart = cycle;
    m_receiveBit = 0;
    m_receiveBits = 0;
    const std::uint64_t at = cycle + BitMiddle(0);
    avr_cycle_timer_register(m_avr, at > m_avr->cycle ? at - m_avr->cycle : 0, &SampleDue, this);
}

void PinLine::DirectionWritten(avr_irq_t*, std::uint32_t value, void* param)
{
    // Raised before DDR is written, with its new value.
    auto* self = static_cast<PinLine*>(param);
    const std::uint8_t port = self->m_avr->data[self->m_portRegister];
    self->SetChipLevel(!(value & self->m_mask) || (port & self->m_mask), self->m_avr->cycle);
}

void PinLine::PortWritten(avr_irq_t*, std::uint32_t value, void* param)
{
    auto* self = static_cast<PinLine*>(param);
    const std::uint8_t ddr = self->m_avr->data[self->m_ddrRegister];
    self->SetChipLevel(!(ddr & self->m_mask) || (value & self->m_mask), self->m_avr->cycle);
}

void PinLine::FromHost(const std::string& bytes)
{
    m_hostPending.insert(m_hostPending.end(), bytes.begin(), bytes.end());
    if (m_hostSending || m_hostPending.empty())
        return;
    const std::uint64_t now = m_avr->cycle;
    avr_cycle_timer_register(m_avr, StartHostFrame(now) - now, &HostBitDue, this);
}

std::uint64_t PinLine::StartHostFrame(std::uint64_t cycle)
{
    m_hostSending = true;
    m_hostByte = m_hostPending.front();
    m_hostPending.pop_front();
    // Start bit 0, data LSB first, stop bit 1.
    m_hostBits = static_cast<std::uint16_t>(((m_hostByte ^ m_invert) << 1) | (1u << StopBit));
    m_hostFrameStart = cycle;
    m_hostFrameEnd = cycle + BitMiddle(StopBit);
    // The chip is sending, or holds the line low.
    if (cycle < m_chipFrameEnd || !m_chipLevel)
        ++m_collisions;
    SetHostLevel(false, cycle);
    m_hostBit = 1;
    return cycle + BitEdge(1);
}

std::uint64_t PinLine::HostBitDue(avr_t*, std::uint64_t when, void* param)
{
    auto* self = static_cast<PinLine*>(param);
    if (self->m_hostBit < FrameBits)
    {
        self->SetHostLevel((self->m_hostBits >> self->m_hostBit) & 1, when);
        ++self->m_hostBit;
        return self->m_hostFrameStart + self->BitEdge(self->m_hostBit);
    }
    // The stop bit is through: the byte was on the wire for the chip.
    self->Notify(Event::ToChip, static_cast<std::uint8_t>(self->m_hostByte ^ self->m_invert), when);
    if (self->m_hostPending.empty())
    {
        self->m_hostSending = false;
        return 0;
    }
    return self->StartHostFrame(when);
}

std::uint64_t PinLine::SampleDue(avr_t*, std::uint64_t when, void* param)
{
    auto* self = static_cast<PinLine*>(param);
    const bool level = self->Wire();
    const int bit = self->m_receiveBit++;
    if (bit == 0 && level)
    {
        // Too short for a start bit.
        self->m_receiving = false;
        return 0;
    }
    if (bit < StopBit)
    {
        if (bit > 0 && level)
            self->m_receiveBits |= static_cast<std::uint8_t>(1u << (bit - 1));
        return self->m_receiveStart + self->BitMiddle(self->m_receiveBit);
    }
    // The stop bit. A low one is a framing error; the receiver waits for the line to rise again.
    self->m_receiving = false;
    const std::uint8_t bits = self->m_receiveBits;
    if (!level)
    {
        ++self->m_framingErrors;
        self->m_toHost.push_back({when, 0x00, bits, Event::FramingError});
    }
    else
    {
        self->m_toHost.push_back({when, static_cast<std::uint8_t>(bits ^ self->m_invert), bits,
                                  self->m_receivingOwn ? Event::Echo : Event::ToHost});
    }
    return 0;
}

std::string PinLine::TakeForHost(std::uint64_t untilCycle)
{
    std::string due;
    while (!m_toHost.empty() && m_toHost.front().At <= untilCycle)
    {
        const Heard heard = m_toHost.front();
        m_toHost.pop_front();
        due.push_back(static_cast<char>(heard.Value));
        Notify(heard.Kind, heard.Kind == Event::FramingError ? heard.Bits : heard.Value, heard.At);
    }
    return due;
}

void PinLine::Rearm()
{
    avr_t* avr = m_avr;
    // The reset cleared PORT, DDR and PIN without raising their IRQs, which only notify changes:
    // their values follow the registers, and the pin reads the wire again.
    m_ddrIrq->value = 0;
    m_portIrq->value = 0;
    m_pinIrq->value = m_hostLevel ? 1 : 0;
    avr->data[m_pinRegister] =
        static_cast<std::uint8_t>((avr->data[m_pinRegister] & ~m_mask) | (m_hostLevel ? m_mask : 0));
    SetChipLevel(true, avr->cycle);
    // A bit edge or sample that was due keeps its time; one already late is taken now.
    const std::uint64_t now = avr->cycle;
    if (m_hostSending)
    {
        const std::uint64_t at = m_hostFrameStart + BitEdge(m_hostBit);
        avr_cycle_timer_register(avr, at > now ? at - now : 0, &HostBitDue, this);
    }
    if (m_receiving)
    {
        const std::uint64_t at = m_receiveStart + BitMiddle(m_receiveBit);
        avr_cycle_timer_register(avr, at > now ? at - now : 0, &SampleDue, this);
    }
}

} // namespace quarzel::chipsim
