#pragma once

#include <QAccessibleActionInterface>
#include <QAccessibleWidget>

class QComboBox;

namespace quarzel
{

// A fixed drop-down list as assistive technology sees it, named like every other control (its
// accessible name, else its caption label) where Qt's own interface on Linux names it by the entry it
// shows; without either it keeps that name. The entry shown is its value and its read-only text; the
// dropped-down list is its one child, as with Qt's own interface.
class AccessibleComboBox : public QAccessibleWidget, public QAccessibleTextInterface
{
  public:
    explicit AccessibleComboBox(QComboBox* combo);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

    QStringList actionNames() const override;
    void doAction(const QString& action) override;
    QStringList keyBindingsForAction(const QString& action) const override;

    // The entry shown, read-only.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

  private:
    QComboBox* Combo() const;
};

} // namespace quarzel
