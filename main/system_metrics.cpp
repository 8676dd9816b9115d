/*
 * A system metric of zero, which is how GetSystemMetrics reports failure, falls through to the
 * widget's style, as on other platforms.
 */
#include "main/system_metrics.h"

#include <QStyle>
#include <QWidget>

#ifdef _WIN32
#include "platform/win32_windows.h"
#endif

namespace quarzel
{

int VerticalScrollBarWidth(const QWidget& widget)
{
#ifdef _WIN32
    if (const int width = GetSystemMetrics(SM_CXVSCROLL); width > 0)
        return width;
#endif
    return widget.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &widget);
}

} // namespace quarzel
