#pragma once

#include "update/update_observer.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace quarzel::cli
{

// The progress of one bar, drawn on one terminal line while it moves.
class TerminalProgress : public PlainProgress
{
  public:
    // activeLine: the bar line left open on out, shared by the bars of one run (empty: none).
    TerminalProgress(const std::string& label, bool transfer, std::int32_t bytes, bool terminal,
                     std::string& activeLine, std::FILE* out);

    // StepIt comes here too. Position 0 starts a transfer (and is where the bars are reset after
    // the run), so there is nothing to draw yet.
    void SetPosition(int position) override;

  private:
    void Draw();

    std::string m_label;
    bool m_transfer;
    std::int32_t m_bytes;
    bool m_terminal;
    std::string& m_activeLine;
    std::FILE* m_out;
    std::int64_t m_startMs = 0;
    std::int64_t m_drawnMs = -1;
};

} // namespace quarzel::cli
