#include "protocol/connection_tally.h"

namespace quarzel
{

void TConnectionTally::BeginAttempt(const std::string& sent)
{
    m_sent = sent;
    m_next = 0;
    m_otherThisAttempt = false;
    ++m_attempts;
}

void TConnectionTally::NoteReceived(std::uint8_t value)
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

TConnectionHint TConnectionTally::Verdict() const
{
    if (m_acknowledged)
        return chNoSync;
    if (m_busy)
        return chBusy;
    if (m_complement > 0 && m_complement >= m_echo && m_complement > m_other)
        return chComplement;
    // Steady: something in at least half of the attempts (and more than once).
    if (m_attemptsWithOther >= 2 && 2 * m_attemptsWithOther >= m_attempts)
        return chSteady;
    if (m_echo > 0)
        return chEchoOnly;
    if (m_other > 0)
        return chSporadic;
    return chSilent;
}

} // namespace quarzel
