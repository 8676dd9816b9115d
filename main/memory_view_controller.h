#pragma once

#include "main/memory_view_grid.h"
#include "main/progress.h"
#include "tools/memory_buffer.h"

#include <functional>
#include <string>

class QCheckBox;
class QGroupBox;
class QTableView;

namespace quarzel
{

// The logic of the memory view on the "Erweitert" tab: when the grid is rebuilt, emptied or the
// automatic display is switched off for a large image, and the caption of gpbMemoryView.
//
// Wiring in the window (nothing else is needed):
//   - construct it once the controls exist (after FirmwareBuffer was created);
//   - connect ckbShowMemory's toggled signal (any change of state, by the user or by code) to
//     ckbShowMemoryChange(), and call ckbShowMemoryChange() from edtFirmwareFilenameChange;
//   - call TabAdvancedShow() whenever TabAdvanced becomes the shown page (currentChanged to it, or the
//     window shown with it active);
//   - call EmptyView() in FormShow.
// Unchecking ckbShowMemory for a large image relies on the toggled connection: the change event
// runs ckbShowMemoryChange again, which empties the view.
class MemoryViewController
{
  public:
    struct Environment
    {
        MemoryBuffer* FirmwareBuffer = nullptr;
        QCheckBox* ckbShowMemory = nullptr;
        QGroupBox* gpbMemoryView = nullptr;
        QTableView* stgMemoryView = nullptr;
        // pgbUpdateProgress; may be null.
        Progress* UpdateProgress = nullptr;
        // The "Erweitert" tab is in the tab row: advanced mode on and not hidden by package mode.
        std::function<bool()> TabAdvancedAvailable;
        // The "Erweitert" tab is on screen: the active tab of a visible window.
        std::function<bool()> TabAdvancedOnScreen;
        // One line to the information list memUpdateLog, no dialog (LogMessageFmt).
        std::function<void(const std::string&)> LogLine;
    };

    explicit MemoryViewController(Environment environment);

    MemoryViewController(const MemoryViewController&) = delete;
    MemoryViewController& operator=(const MemoryViewController&) = delete;

    // OnShow of TabAdvanced: rebuild or empty the view when it is outdated.
    void TabAdvancedShow();
    // OnChange of ckbShowMemory, and after every load or clear of the firmware: mark the view
    // outdated and refresh it if the tab is available.
    void ckbShowMemoryChange();
    // Row count 0 (start-up); leaves the caption and ViewOutdated alone.
    void EmptyView();

    MemoryViewGrid& Grid() { return m_grid; }

  private:
    Environment m_env;
    MemoryViewGrid m_grid;
};

} // namespace quarzel
