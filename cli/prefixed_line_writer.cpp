/*
 * Writes the lines of several ports to one stream, each marked with its port. Line puts its text
 * together before it takes the lock, which is enough because m_prefixes does not change after the
 * constructor. Finished goes through Line and must not hold the lock itself: a std::mutex cannot
 * be locked twice by one thread.
 */
#include "cli/prefixed_line_writer.h"

#include "i18n/catalogue.h"

namespace quarzel::cli
{

PrefixedLineWriter::PrefixedLineWriter(std::FILE* out, const std::vector<std::string>& ports) : m_out(out)
{
    for (const std::string& port : ports)
        m_prefixes.push_back("[" + port + "] ");
}

void PrefixedLineWriter::Line(std::size_t port, const std::string& text)
{
    // A text of several lines gets the prefix on each, and all of them go out in one write.
    std::string block;
    std::size_t start = 0;
    while (true)
    {
        const auto end = text.find('\n', start);
        // For COM5 a text of the lines "a" and "b" becomes "[COM5] a" and "[COM5] b"; an empty
        // text still gives a line with the prefix alone.
        block += m_prefixes[port] + text.substr(start, end == std::string::npos ? end : end - start) + "\n";
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    const std::lock_guard<std::mutex> guard(m_lock);
    std::fwrite(block.data(), 1, block.size(), m_out);
    // Without the flush, lines to a pipe or file would wait in the buffer.
    std::fflush(m_out);
}

void PrefixedLineWriter::Finished(std::size_t port, const PortResult& result)
{
    const std::string verdict = result.Outcome == UpdateOutcome::Succeeded ? i18n::Text(msg::rsresultok)
                                : result.Outcome == UpdateOutcome::Interrupted
                                    ? i18n::Text(msg::rsresultinterrupted)
                                    : i18n::Text(msg::rsresultfailed);
    Line(port, verdict + ": " + result.Message);
}

void PrefixedLineWriter::Close()
{
    const std::lock_guard<std::mutex> guard(m_lock);
    std::fflush(m_out);
}

} // namespace quarzel::cli
