#pragma once

#include "chipsim/chip_line.h"
#include "chipsim/chip_uart.h"

#include <cstdint>
#include <deque>
#include <string>

struct avr_t;

namespace quarzel::chipsim
{

// The wire between the host's adapter and the chip's UART0, in the chip's cycles. Every byte takes
// one frame time of the chip's UART setting on the wire and arrives when its stop bit is through:
// the chip gets one byte per frame however fast the host writes. On a one-wire line both ends hear
// both transmitters; on an inverted line what crosses from one end to the other is complemented.
class SerialLine : public ChipLine
{
  public:
    SerialLine(avr_t* avr, ChipUart& uart, bool oneWire, bool invert);
    ~SerialLine() override;
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    // Each byte goes on the wire when the one before is through.
    void FromHost(const std::string& bytes) override;
    std::string TakeForHost(std::uint64_t untilCycle) override;
    void Rearm() override;
    void DropForHost() override { m_toHost.clear(); }

    std::uint64_t Errors() const override { return m_overruns; }
    const char* ErrorKind() const override { return "receive overruns"; }
    std::uint64_t Collisions() const override { return m_collisions; }

  private:
    struct Timed
    {
        std::uint64_t At;
        std::uint8_t Value;
        bool FromHost;
    };

    static std::uint64_t DeliverDue(avr_t* avr, std::uint64_t when, void* param);
    void FromChip(std::uint8_t value);
    // Puts the host's next waiting byte on the wire.
    void StartHostByte();
    // Puts a frame from the given end on the wire; returns the cycle its stop bit is through.
    std::uint64_t Transmit(bool fromHost);
    void Insert(std::deque<Timed>& queue, Timed item);
    void ArmDelivery();

    avr_t* m_avr;
    ChipUart& m_uart;
    bool m_oneWire;
    std::uint8_t m_invert;
    std::deque<Timed> m_toChip;
    std::deque<Timed> m_toHost;
    std::deque<std::uint8_t> m_hostPending; // written by the host, not yet on the wire
    bool m_hostInFlight = false;
    // Per end: when its transmitter is free again, and when its current run of frames began.
    std::uint64_t m_hostFree = 0;
    std::uint64_t m_hostRunFrom = 0;
    std::uint64_t m_chipFree = 0;
    std::uint64_t m_chipRunFrom = 0;
    std::uint64_t m_overruns = 0;
    std::uint64_t m_collisions = 0;
};

} // namespace quarzel::chipsim
