#pragma once

#include "chipsim/chip_uart.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

struct avr_t;

namespace quarzel::chipsim
{

// The wire between the host's adapter and the chip's UART0, in the chip's cycles. Every byte takes
// one frame time of the chip's UART setting on the wire and arrives when its stop bit is through:
// the chip gets one byte per frame however fast the host writes. On a one-wire line both ends hear
// both transmitters; on an inverted line what crosses from one end to the other is complemented.
class SerialLine
{
  public:
    enum class Event
    {
        ToChip,  // a byte reached the chip's receiver
        Overrun, // a byte reached the chip while two unread bytes waited: lost
        ToHost,  // a byte the chip sent reached the host
        Echo,    // a byte the host sent came back to it
    };

    SerialLine(avr_t* avr, ChipUart& uart, bool oneWire, bool invert);
    ~SerialLine();
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    // Bytes the host has written; they go on the wire one after the other, each when the one before
    // is through.
    void FromHost(const std::string& bytes);
    // What has reached the host by the chip's current cycle, in order.
    std::string TakeForHost();
    // A chip reset drops simavr's cycle timers: the next delivery is armed again.
    void KeepArmed();
    // The host has let go of the line: what was on its way to it is gone.
    void DropForHost() { m_toHost.clear(); }

    std::uint64_t Overruns() const { return m_overruns; }
    // One-wire: frames of the host and of the chip that overlapped on the wire.
    std::uint64_t Collisions() const { return m_collisions; }
    void OnEvent(std::function<void(Event, std::uint8_t, std::uint64_t cycle)> handler)
    {
        m_event = std::move(handler);
    }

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
    void Notify(Event event, std::uint8_t value, std::uint64_t cycle) const;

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
    std::function<void(Event, std::uint8_t, std::uint64_t)> m_event;
};

} // namespace quarzel::chipsim
