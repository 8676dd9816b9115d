/*
 * Gives assistive technology one child per tab of a QTabBar, hidden tabs included, so that child
 * and tab indexes agree. AccessibleTabBar creates a child when it is first asked for, registers it
 * with Qt and remembers its id in m_tabs; later requests get the same object. Each child keeps
 * just the bar and its index and reads captions, state and position from the bar when called. The
 * destructor removes the registered children.
 */
#include "main/accessible_tab_bar.h"

#include "main/mnemonic.h"

#include <QPointer>
#include <QTabBar>

namespace quarzel
{

// One tab, addressed by its position. It does not follow a tab that moves: it describes whichever
// tab is at m_index now, and becomes invalid when the bar is gone or has too few tabs.
class AccessibleTabBar::Tab : public QAccessibleInterface, public QAccessibleActionInterface
{
  public:
    Tab(QTabBar* bar, int index) : m_bar(bar), m_index(index) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    bool isValid() const override { return m_bar && m_index < m_bar->count(); }
    // A tab is not a QObject, so it can be reached only through its parent and index or its
    // registered id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_bar ? m_bar->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_bar); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    void setText(QAccessible::Text, const QString&) override {}

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name)
        {
            const QString name = m_bar->accessibleTabName(m_index);
            // A name set for assistive technology goes before the caption, which is stripped of
            // its mnemonic mark.
            return name.isEmpty() ? WithoutMnemonic(m_bar->tabText(m_index)) : name;
        }
        if (t == QAccessible::Description)
            return m_bar->tabToolTip(m_index);
        return {};
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid())
            return s;
        const QAccessibleInterface* bar = parent();
        // Starting from the bar's state passes on a disabled or invisible bar to its tabs; the
        // lines below add what is particular to this tab.
        if (bar)
            s = bar->state();
        s.selectable = true;
        s.selected = m_index == m_bar->currentIndex();
        // Keyboard focus belongs to the bar as a whole, so the current tab stands for it.
        s.focused = s.selected && m_bar->hasFocus();
        s.disabled = s.disabled || !m_bar->isTabEnabled(m_index);
        // A hidden tab is neither visible nor showing.
        s.invisible = s.invisible || !m_bar->isTabVisible(m_index);
        return s;
    }

    QRect rect() const override
    {
        if (!isValid() || !m_bar->isTabVisible(m_index))
            return {};
        const QRect tab = m_bar->tabRect(m_index);
        // tabRect is relative to the bar, while accessibility clients expect screen coordinates.
        return {m_bar->mapToGlobal(tab.topLeft()), tab.size()};
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override
    {
        // Clients may call this at any time, so the action is held to what a user could do: a
        // hidden or disabled tab is not made current.
        if (action == pressAction() && isValid() && m_bar->isTabVisible(m_index) &&
            m_bar->isTabEnabled(m_index))
            m_bar->setCurrentIndex(m_index);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

  private:
    // Becomes null when the bar is destroyed, which isValid relies on.
    QPointer<QTabBar> m_bar;
    int m_index;
};

AccessibleTabBar::AccessibleTabBar(QTabBar* bar) : QAccessibleWidget(bar, QAccessible::PageTabList) {}

AccessibleTabBar::~AccessibleTabBar()
{
    // Without a QObject of their own, the children are not dropped by Qt when a widget dies, so
    // they are deleted here by id.
    for (const QAccessible::Id id : std::as_const(m_tabs))
        QAccessible::deleteAccessibleInterface(id);
}

QTabBar* AccessibleTabBar::TabBar() const
{
    return static_cast<QTabBar*>(object());
}

int AccessibleTabBar::childCount() const
{
    return TabBar()->count();
}

QAccessibleInterface* AccessibleTabBar::child(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    if (const auto found = m_tabs.constFind(index); found != m_tabs.constEnd())
        return QAccessible::accessibleInterface(*found);
    // Registering hands the object to Qt's cache, which owns it from then on; m_tabs keeps only
    // the id. It is mutable because this const method fills it.
    auto* tab = new Tab(TabBar(), index);
    m_tabs.insert(index, QAccessible::registerAccessibleInterface(tab));
    return tab;
}

int AccessibleTabBar::indexOfChild(const QAccessibleInterface* child) const
{
    // Finds only children that child() has already created; anything else gives -1.
    for (auto it = m_tabs.constBegin(); it != m_tabs.constEnd(); ++it)
        if (QAccessible::accessibleInterface(it.value()) == child)
            return it.key();
    return -1;
}

QAccessibleInterface* AccessibleTabBar::focusChild() const
{
    return TabBar()->hasFocus() ? child(TabBar()->currentIndex()) : nullptr;
}

QString AccessibleTabBar::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
        return WithoutMnemonic(TabBar()->tabText(TabBar()->currentIndex()));
    return QAccessibleWidget::text(t);
}

} // namespace quarzel
