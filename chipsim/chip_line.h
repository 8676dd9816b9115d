#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace quarzel::chipsim
{

// The wire between the host's adapter and the emulated chip, in the chip's cycles: a hardware USART
// (SerialLine) or one pin of a software UART (PinLine). The host's bytes go on the wire as the line
// carries them; what reaches the host's receiver is collected by cycle.
class ChipLine
{
  public:
    enum class Event
    {
        ToChip,       // a byte reached the chip's receiver (on a pin: its frame was on the wire)
        Overrun,      // a byte reached the chip's USART while two unread bytes waited: lost
        ToHost,       // a byte the chip sent reached the host
        Echo,         // a byte the host sent came back to it
        FramingError, // the host's receiver found a low stop bit
    };
    using EventHandler = std::function<void(Event, std::uint8_t, std::uint64_t cycle)>;

    virtual ~ChipLine() = default;

    // Bytes the host has written; they go on the wire one after the other.
    virtual void FromHost(const std::string& bytes) = 0;
    // What has reached the host by the given cycle, in order.
    virtual std::string TakeForHost(std::uint64_t untilCycle) = 0;
    // The chip has been reset, which drops simavr's cycle timers: what is due is armed again.
    virtual void Rearm() = 0;
    // The host has let go of the line: what was on its way to it is gone.
    virtual void DropForHost() = 0;

    // Faults of the line that a real one would have too (receive overruns, framing errors): each
    // makes chipsim's exit status nonzero.
    virtual std::uint64_t Errors() const = 0;
    // What Errors counts, as the summary names it ("receive overruns").
    virtual const char* ErrorKind() const = 0;
    // One-wire: frames of the host and of the chip that overlapped on the wire.
    virtual std::uint64_t Collisions() const = 0;

    void OnEvent(EventHandler handler) { m_event = std::move(handler); }

  protected:
    void Notify(Event event, std::uint8_t value, std::uint64_t cycle) const
    {
        if (m_event)
            m_event(event, value, cycle);
    }

  private:
    EventHandler m_event;
};

} // namespace quarzel::chipsim
