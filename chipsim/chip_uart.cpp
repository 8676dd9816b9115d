#include "chipsim/chip_uart.h"

#include <avr_uart.h>
#include <sim_avr.h>
#include <sim_interrupts.h>
#include <sim_io.h>
#include <sim_irq.h>

#include <cstring>
#include <stdexcept>

namespace quarzel::chipsim
{
namespace
{
// UCSRnC: UPMn1:0 select parity.
constexpr std::uint8_t ParityBits = 0x30;
constexpr int DataBits[8] = {5, 6, 7, 8, 8, 8, 8, 9};

// Bytes received and not yet read by the firmware.
unsigned Unread(const avr_uart_t* uart)
{
    return (uart->input.write - uart->input.read) & (uart_fifo_fifo_size - 1);
}
} // namespace

ChipUart::ChipUart(avr_t* avr) : m_avr(avr)
{
    for (avr_io_t* port = avr->io_port; port; port = port->next)
    {
        if (std::strcmp(port->kind, "uart") == 0 && reinterpret_cast<avr_uart_t*>(port)->name == '0')
            m_uart = reinterpret_cast<avr_uart_t*>(port);
    }
    if (!m_uart)
        throw std::runtime_error("the chip model has no UART0");
    // No 1 us sleep on each status poll (the chip would run at a fraction of real time), no console.
    std::uint32_t flags = 0;
    avr_ioctl(avr, AVR_IOCTL_UART_SET_FLAGS('0'), &flags);
    avr_irq_register_notify(avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT), &Transmitted,
                            this);
}

std::uint64_t ChipUart::FrameCycles() const
{
    avr_t* avr = m_avr;
    const std::uint32_t ubrr = avr_regbit_get(avr, m_uart->ubrrl) | (avr_regbit_get(avr, m_uart->ubrrh) << 8);
    const std::uint64_t cyclesPerBit = (ubrr + 1ull) * (avr_regbit_get(avr, m_uart->u2x) ? 8 : 16);
    const int data = DataBits[avr_regbit_get(avr, m_uart->ucsz) | (avr_regbit_get(avr, m_uart->ucsz2) << 2)];
    const int parity = m_uart->r_ucsrc && (avr->data[m_uart->r_ucsrc] & ParityBits) ? 1 : 0;
    const int stop = 1 + avr_regbit_get(avr, m_uart->usbs);
    return cyclesPerBit * static_cast<std::uint64_t>(1 + data + parity + stop);
}

ChipUart::Delivery ChipUart::Deliver(std::uint8_t value)
{
    avr_t* avr = m_avr;
    if (!avr_regbit_get(avr, m_uart->rxen))
        return Delivery::Off;
    if (Unread(m_uart) >= 2)
    {
        avr_regbit_setto(avr, m_uart->dor, 1);
        return Delivery::Overrun;
    }
    m_uart->cycles_per_byte = FrameCycles();
    const bool waiting = avr_regbit_get(avr, m_uart->rxc.raised);
    avr_raise_irq(m_uart->io.irq + UART_IRQ_INPUT, value);
    // Readable now, not a simavr frame later; and simavr's read-speed limit counts from here, so
    // it never hides a byte that has really arrived.
    m_uart->rxc_raise_time = avr->cycle;
    m_uart->rx_cnt = 0;
    if (!waiting)
        avr_raise_interrupt(avr, &m_uart->rxc);
    return Delivery::Taken;
}

void ChipUart::Transmitted(avr_irq_t*, std::uint32_t value, void* param)
{
    auto* self = static_cast<ChipUart*>(param);
    // Paces UDRE and TXC: simavr would use its own 11-bit frame from the last UBRRnL write.
    self->m_uart->cycles_per_byte = self->FrameCycles();
    if (self->m_transmit)
        self->m_transmit(static_cast<std::uint8_t>(value));
}

} // namespace quarzel::chipsim
