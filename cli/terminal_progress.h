#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace quarzel::cli
{

// The progress of one phase, drawn on one terminal line while it moves.
class TerminalProgress
{
  public:
    // activeLine: the bar line left open on out, shared by the bars of one run (empty: none).
    // transfer: done and total are image bytes (else attempts).
    TerminalProgress(const std::string& label, bool transfer, bool terminal, std::string& activeLine,
                     std::FILE* out);

    // 0 done starts the phase, so there is nothing to draw yet.
    void Show(std::int32_t done, std::int32_t total);

  private:
    void Draw();

    std::string m_label;
    bool m_transfer;
    bool m_terminal;
    std::string& m_activeLine;
    std::FILE* m_out;
    std::int32_t m_done = 0;
    std::int32_t m_total = 0;
    std::int64_t m_startMs = 0;
    std::int64_t m_drawnMs = -1;
};

} // namespace quarzel::cli
