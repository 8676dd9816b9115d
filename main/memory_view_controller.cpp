/*
 * Keeps the memory grid in step with the firmware buffer and builds it only while the tab is on
 * screen. The buffer's ViewOutdated mark carries the state: ckbShowMemoryChange sets it to 1, and
 * TabAdvancedShow answers it by filling the grid, emptying it or leaving the mark for the next
 * time the tab is shown.
 */
#include "main/memory_view_controller.h"

#include "i18n/catalogue.h"
#include "i18n/format.h"
#include "protocol/protocol_constants.h"
#include "tools/text_conversions.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QTableView>

#include <stdexcept>

namespace quarzel
{

namespace
{

// The hourglass for the duration of a fill, restored also when the fill throws.
class WaitCursor
{
  public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Called from the initialiser list, so an incomplete environment throws before the grid binds its
// view. UpdateProgress is not checked, as it may be null.
QTableView& RequireView(const MemoryViewController::Environment& env)
{
    if (!env.FirmwareBuffer || !env.ckbShowMemory || !env.gpbMemoryView || !env.stgMemoryView ||
        !env.TabAdvancedAvailable || !env.TabAdvancedOnScreen || !env.LogLine)
        throw std::invalid_argument("MemoryViewController: incomplete environment");
    return *env.stgMemoryView;
}

} // namespace

// RequireView reads m_env, so m_env must stay declared before m_grid.
MemoryViewController::MemoryViewController(Environment environment)
    : m_env(std::move(environment)), m_grid(RequireView(m_env))
{
}

void MemoryViewController::ckbShowMemoryChange()
{
    m_env.FirmwareBuffer->ViewOutdated = 1;
    if (m_env.TabAdvancedAvailable())
        TabAdvancedShow();
}

void MemoryViewController::TabAdvancedShow()
{
    MemoryBuffer& buffer = *m_env.FirmwareBuffer;
    if (buffer.ViewOutdated == 1 && buffer.Loaded && m_env.ckbShowMemory->isChecked())
    {
        // Cleared first, so that the branches below can set it again: unchecking the box does so
        // through its handler, a postponed fill does so directly.
        buffer.ViewOutdated = 0;
        if (m_env.TabAdvancedOnScreen())
        {
            const WaitCursor waitCursor;
            m_grid.Fill(buffer, m_env.UpdateProgress);
            m_env.gpbMemoryView->setTitle(QString::fromStdString(
                Format(msg::rscaptionprogramsize, {FormatByteCount(buffer.UsedSize(), true)})));
        }
        else if (buffer.UsedSize() > MemoryViewLimit)
        {
            // The limit applies only off screen; with the tab in view an image of whatever size is
            // filled.
            m_env.LogLine(Format(msg::rsinfolargefile, {FormatByteCount(MemoryViewLimit, true)}));
            // Its change event marks the view outdated again and comes back here to empty it.
            m_env.ckbShowMemory->setChecked(false);
        }
        else
        {
            // Postponed: the next call with the tab on screen still finds the view outdated and
            // fills it.
            buffer.ViewOutdated = 1;
        }
    }
    else if (buffer.ViewOutdated == 1)
    {
        // Reached when no firmware is loaded or the box is unchecked.
        m_grid.Empty();
        m_env.gpbMemoryView->setTitle(QString::fromStdString(i18n::Text(msg::rscaptionprogram)));
        buffer.ViewOutdated = 0;
    }
}

void MemoryViewController::EmptyView()
{
    m_grid.Empty();
}

} // namespace quarzel
