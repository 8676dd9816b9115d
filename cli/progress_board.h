#pragma once

#include "cli/port_reporter.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace quarzel::cli
{

// Output of a multi-port run on a terminal: one line per port, redrawn in place (port, phase,
// percent, throughput), moved to with cursor sequences.
class ProgressBoard : public PortReporter
{
  public:
    ProgressBoard(std::FILE* out, const std::vector<std::string>& ports);

    // Whether out is a terminal that understands the cursor sequences (on Windows they are switched
    // on here; a console that refuses gets the prefixed lines instead).
    static bool Usable(std::FILE* out);

    void Line(std::size_t port, const std::string& text) override;
    void Progress(std::size_t port, const PortProgress& progress) override;
    void Finished(std::size_t port, const PortResult& result) override;
    void Close() override;

  private:
    struct Row
    {
        std::string Port;
        PortProgress State;
        std::string Done; // set once the port ended: its verdict line
        std::int64_t DrawnMs = -1;
    };

    std::string Text(const Row& row) const;
    void Draw(std::size_t port);

    std::FILE* m_out;
    std::vector<Row> m_rows;
    std::size_t m_portWidth = 0;
    std::size_t m_columns = 80;
    bool m_closed = false;
    std::mutex m_lock;
};

} // namespace quarzel::cli
