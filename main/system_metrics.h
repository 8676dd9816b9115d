#pragma once

class QWidget;

namespace quarzel
{

// Width of a vertical scroll bar as the system draws it: the Win32 system metric on Windows,
// the widget's style elsewhere.
int VerticalScrollBarWidth(const QWidget& widget);

} // namespace quarzel
