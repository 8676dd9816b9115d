#pragma once

#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QHash>

class QTabBar;

namespace quarzel
{

// The tab row as assistive technology sees it: one page tab per tab, a hidden tab ("Erweitert"
// while advanced mode is off) invisible and never showing, where Qt's own interface reports every
// tab as shown. Children keep the tab's index, so Qt's own focus events for a tab reach the right one.
class AccessibleTabBar : public QAccessibleWidget
{
  public:
    explicit AccessibleTabBar(QTabBar* bar);
    ~AccessibleTabBar() override;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* focusChild() const override;
    // The name of the current tab, as Qt's own interface gives it.
    QString text(QAccessible::Text t) const override;

    QTabBar* TabBar() const;

  private:
    class Tab;
    mutable QHash<int, QAccessible::Id> m_tabs;
};

} // namespace quarzel
