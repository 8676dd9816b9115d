#pragma once

#include <cstdint>
#include <functional>

struct avr_t;
struct avr_uart_t;
struct avr_irq_t;

namespace quarzel::chipsim
{

// UART0 of the emulated chip as a real line sees it. simavr's UART assumes 11 bits per frame, learns
// its rate only when UBRRnL is written and lets the firmware read received bytes faster than they
// arrive; this side keeps its frame time right and hands it one completed byte at a time.
class ChipUart
{
  public:
    enum class Delivery
    {
        Taken,
        Overrun, // two unread bytes were waiting: a real chip loses it
        Off,     // the receiver is disabled
    };

    explicit ChipUart(avr_t* avr);
    ChipUart(const ChipUart&) = delete;
    ChipUart& operator=(const ChipUart&) = delete;

    // Cycles of one frame on the line (start, data, parity, stop bits) at the configured rate.
    std::uint64_t FrameCycles() const;
    // A byte whose stop bit has just arrived.
    Delivery Deliver(std::uint8_t value);
    // Called with every byte the firmware writes to UDR0 while the transmitter is on.
    void OnTransmit(std::function<void(std::uint8_t)> handler) { m_transmit = std::move(handler); }

  private:
    static void Transmitted(avr_irq_t* irq, std::uint32_t value, void* param);

    avr_t* m_avr;
    avr_uart_t* m_uart = nullptr;
    std::function<void(std::uint8_t)> m_transmit;
};

} // namespace quarzel::chipsim
