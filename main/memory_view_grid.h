#pragma once

#include "main/progress.h"
#include "tools/memory_buffer.h"

class QTableView;

namespace quarzel
{

class MemoryViewModel;
class MemoryViewDelegate;

// The memory view grid stgMemoryView: sets up the given table view once (model, cell drawing, font
// "Lucida Console" 11 px or the system's fixed font, rows of 18 px, no grid lines, vertical scroll
// bar only, read-only, single selection, hand-point cursor, no tab stop) and fills or empties it.
// The view stays owned by its parent; model and delegate become children of the view.
class MemoryViewGrid
{
  public:
    explicit MemoryViewGrid(QTableView& view);

    // Builds the five columns with their widths and titles and one row per started 16 bytes from a
    // copy of the buffer. progress (may be null) is prepared with maximum HighestAddress div 100 and
    // is back at position 0 afterwards.
    void Fill(const MemoryBuffer& buffer, Progress* progress);
    // Row count 0: no columns, no rows.
    void Empty();

    QTableView& View() const { return m_view; }
    MemoryViewModel& Model() const { return *m_model; }

  private:
    QTableView& m_view;
    MemoryViewModel* m_model;
    MemoryViewDelegate* m_delegate;
};

} // namespace quarzel
