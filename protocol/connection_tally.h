#pragma once

#include "platform/connection_hint.h"

#include <cstdint>
#include <string>

namespace quarzel
{

// What Connect heard during its attempts, and the likely cause of a failure that follows from it.
// Bytes are taken as the session sees them (after its own inversion), so "complement" means the line
// inverts relative to the current setting.
class ConnectionTally
{
  public:
    // A new attempt; sent: the bytes that went out for it (key and password frame), in order.
    void BeginAttempt(const std::string& sent);
    void NoteReceived(std::uint8_t value);
    void NoteBusy() { m_busy = true; }
    void NoteAcknowledged() { m_acknowledged = true; }

    // The class for a connection that failed after these observations.
    ConnectionHint Verdict() const;

    int Attempts() const { return m_attempts; }
    int EchoBytes() const { return m_echo; }
    int ComplementBytes() const { return m_complement; }
    int OtherBytes() const { return m_other; }

  private:
    std::string m_sent;
    std::size_t m_next = 0;
    bool m_otherThisAttempt = false;
    int m_attempts = 0;
    int m_attemptsWithOther = 0;
    int m_echo = 0;
    int m_complement = 0;
    int m_other = 0;
    bool m_busy = false;
    bool m_acknowledged = false;
};

} // namespace quarzel
