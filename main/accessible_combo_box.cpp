/*
 * Presents a drop-down list to assistive technology as a control with a name, a value and a popup
 * to open. Nothing is cached: each answer is read from the combo box at the time of the call, so
 * it follows the current entry and the state of the popup. What is not specific to the list goes
 * on to QAccessibleWidget.
 */
#include "main/accessible_combo_box.h"

#include <QAbstractItemView>
#include <QComboBox>

namespace quarzel
{

AccessibleComboBox::AccessibleComboBox(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

QComboBox* AccessibleComboBox::Combo() const
{
    return static_cast<QComboBox*>(object());
}

void* AccessibleComboBox::interface_cast(QAccessible::InterfaceType type)
{
    // The cast matters: the caller gets a bare void*, and the text interface is a second base
    // class with an address of its own within the object.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString AccessibleComboBox::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return Combo()->currentText();
    const QString text = QAccessibleWidget::text(t);
    // Only an empty name falls back to the entry; other kinds of text may stay empty.
    return t == QAccessible::Name && text.isEmpty() ? Combo()->currentText() : text;
}

QAccessible::State AccessibleComboBox::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    // Expanded and collapsed are set as opposites, so exactly one of them holds.
    s.expandable = true;
    s.expanded = Combo()->view()->isVisible();
    s.collapsed = !s.expanded;
    return s;
}

int AccessibleComboBox::childCount() const
{
    return 1;
}

QAccessibleInterface* AccessibleComboBox::child(int index) const
{
    return index == 0 ? QAccessible::queryAccessibleInterface(Combo()->view()) : nullptr;
}

int AccessibleComboBox::indexOfChild(const QAccessibleInterface* child) const
{
    // Compares the underlying objects, not the interface pointers, so any interface of the list
    // view is recognised.
    return child && child->object() == Combo()->view() ? 0 : -1;
}

QStringList AccessibleComboBox::actionNames() const
{
    return QStringList{showMenuAction(), pressAction()} << QAccessibleWidget::actionNames();
}

void AccessibleComboBox::doAction(const QString& action)
{
    if (action == showMenuAction() || action == pressAction())
    {
        // Both actions toggle: a second call closes the list that the first one opened.
        if (Combo()->view()->isVisible())
            Combo()->hidePopup();
        else
            Combo()->showPopup();
        return;
    }
    QAccessibleWidget::doAction(action);
}

QStringList AccessibleComboBox::keyBindingsForAction(const QString& action) const
{
    if (action == showMenuAction() || action == pressAction())
        return {QKeySequence(Qt::Key_Down).toString(QKeySequence::NativeText)};
    return QAccessibleWidget::keyBindingsForAction(action);
}

void AccessibleComboBox::selection(int, int* startOffset, int* endOffset) const
{
    *startOffset = 0;
    *endOffset = 0;
}

QString AccessibleComboBox::text(int startOffset, int endOffset) const
{
    // endOffset is exclusive: for "COM3", offsets 1 and 3 give "OM".
    return Combo()->currentText().mid(startOffset, endOffset - startOffset);
}

int AccessibleComboBox::characterCount() const
{
    return static_cast<int>(Combo()->currentText().size());
}

QString AccessibleComboBox::attributes(int offset, int* startOffset, int* endOffset) const
{
    *startOffset = offset;
    *endOffset = offset;
    // There is no formatting to report, so the range given back is empty, beginning and ending at
    // the offset asked for.
    return {};
}

} // namespace quarzel
