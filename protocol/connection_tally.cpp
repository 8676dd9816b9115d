#include "protocol/connection_tally.h"

namespace quarzel
{

void ConnectionTally::BeginAttempt(const std::string& sent)
{
    m_sent = sent;
    m_next = 0;
    m_otherThisAttempt = false;
    ++m_attempts;
}

void ConnectionTally::NoteReceived(std::uint8_t value)
{
    // Our own bytes come back in the order they went out; matching them position by position keeps
    // a noise byte that happens to equal some sent byte from counting as echo.
    if (m_next < m_sent.size())
    {
        const auto expected = static_cast<std::uint8_t>(m_sent[m_next]);
        if (value == expected)
        {
            ++m_echo;
            ++m_next;
            return;
        }
        if (value == static_cast<std::uint8_t>(~expected))
        {
            ++m_complement;
            ++m_next;
            return;
        }
    }
    ++m_other;
    if (!m_otherThisAttempt)
    {
        m_otherThisAttempt = true;
        ++m_attemptsWithOther;
    }
}

ConnectionHint ConnectionTally::Verdict() const
{
    if (m_acknowledged)
        return ConnectionHint::NoSync;
    if (m_busy)
        return ConnectionHint::Busy;
    if (m_complement > 0 && m_complement >= m_echo && m_complement > m_other)
        return ConnectionHint::Complement;
    // Steady: something in at least half of the attempts (and more than once).
    if (m_attemptsWithOther >= 2 && 2 * m_attemptsWithOther >= m_attempts)
        return ConnectionHint::Steady;
    if (m_echo > 0)
        return ConnectionHint::EchoOnly;
    if (m_other > 0)
        return ConnectionHint::Sporadic;
    return ConnectionHint::Silent;
}

} // namespace quarzel
