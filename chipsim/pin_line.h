#pragma once

#include "chipsim/chip_line.h"

#include <cstdint>
#include <deque>
#include <string>

struct avr_t;
struct avr_irq_t;

namespace quarzel::chipsim
{

// One wire between the host's adapter and a pin of the chip's software UART, bit by bit in the
// chip's cycles. Both ends are open drain with a pull-up: the wire is low while either pulls it low.
// The chip pulls it low with the pin an output at 0; the host's transmitter sends its bytes 8N1,
// LSB first, at the line rate, each bit edge at round(k * clock / baud) cycles from the frame's start.
// The host's receiver hears the wire, its own bytes included: it samples the middle of each bit from
// a falling start edge and counts a low stop bit as a framing error (the byte reads as 0, as from a
// raw POSIX port). Frames of both ends that overlap on the wire are counted as collisions.
class PinLine : public ChipLine
{
  public:
    // port and pin: the chip's ('B', 0); baud: the line rate the host sends and receives at.
    PinLine(avr_t* avr, char port, int pin, std::uint32_t baud, bool invert);
    ~PinLine() override;
    PinLine(const PinLine&) = delete;
    PinLine& operator=(const PinLine&) = delete;

    // Each byte goes on the wire when the one before is through, back to back.
    void FromHost(const std::string& bytes) override;
    std::string TakeForHost(std::uint64_t untilCycle) override;
    // A reset cleared the port's registers behind their IRQs and dropped the bit timers.
    void Rearm() override;
    void DropForHost() override { m_toHost.clear(); }

    std::uint64_t Errors() const override { return m_framingErrors; }
    const char* ErrorKind() const override { return "framing errors"; }
    std::uint64_t Collisions() const override { return m_collisions; }

  private:
    struct Heard
    {
        std::uint64_t At;
        std::uint8_t Value; // as the host reads it
        std::uint8_t Bits;  // as sampled from the wire
        Event Kind;
    };

    // Cycles from a frame's start edge to the edge that begins bit k (k = 10: the stop bit's end)
    // and to the middle of bit k.
    std::uint64_t BitEdge(int k) const;
    std::uint64_t BitMiddle(int k) const;
    bool Wire() const { return m_hostLevel && m_chipLevel; }
    void SetHostLevel(bool level, std::uint64_t cycle);
    void SetChipLevel(bool level, std::uint64_t cycle);
    void WireChanged(bool before, std::uint64_t cycle);
    // Puts the host's next byte on the wire; returns the cycle of its next bit edge.
    std::uint64_t StartHostFrame(std::uint64_t cycle);

    static std::uint64_t HostBitDue(avr_t* avr, std::uint64_t when, void* param);
    static std::uint64_t SampleDue(avr_t* avr, std::uint64_t when, void* param);
    static void DirectionWritten(avr_irq_t* irq, std::uint32_t value, void* param);
    static void PortWritten(avr_irq_t* irq, std::uint32_t value, void* param);

    avr_t* m_avr;
    char m_port;
    std::uint8_t m_mask;
    std::uint16_t m_pinRegister = 0;
    std::uint16_t m_ddrRegister = 0;
    std::uint16_t m_portRegister = 0;
    avr_irq_t* m_pinIrq = nullptr;
    avr_irq_t* m_ddrIrq = nullptr;
    avr_irq_t* m_portIrq = nullptr;
    double m_cyclesPerBit;
    std::uint8_t m_invert;

    bool m_hostLevel = true;
    bool m_chipLevel = true;

    // The host's transmitter.
    std::deque<std::uint8_t> m_hostPending;
    bool m_hostSending = false;
    std::uint64_t m_hostFrameStart = 0;
    std::uint64_t m_hostFrameEnd = 0; // the middle of its stop bit: a receiver is done with it
    int m_hostBit = 0;                // the next edge
    std::uint16_t m_hostBits = 0;     // start, data and stop bit, from bit 0
    std::uint8_t m_hostByte = 0;      // as the host wrote it

    // The chip's transmitter, as far as the wire shows it: a frame from each start edge.
    std::uint64_t m_chipFrameEnd = 0;

    // The host's receiver.
    bool m_receiving = false;
    bool m_receivingOwn = false; // the frame began with the host's own start bit
    std::uint64_t m_receiveStart = 0;
    int m_receiveBit = 0;
    std::uint8_t m_receiveBits = 0;
    std::deque<Heard> m_toHost;

    std::uint64_t m_framingErrors = 0;
    std::uint64_t m_collisions = 0;
};

} // namespace quarzel::chipsim
