#pragma once

class QWidget;

namespace quarzel::accessibility
{

// Before the window's first control: the interfaces Qt's own do not give (the window a frame, the
// tab row without its hidden tab, drop-down lists named like other controls). Qt asks for a control's
// interface at its first change and keeps the one it got.
void Install();

// The window for assistive technology, once its captions are in the run's language: every control
// named (after its caption label, or by the catalogue where no caption says it) and described where
// its caption alone does not say what it does. Qt's own interfaces give the rest (captions of buttons
// and check boxes, labelled-by from the labels' buddies, the lists' and bars' change events).
void Apply(QWidget& window);

} // namespace quarzel::accessibility
