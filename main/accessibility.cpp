#include "main/accessibility.h"

#include "i18n/catalogue.h"
#include "main/accessible_combo_box.h"
#include "main/accessible_tab_bar.h"
#include "main/control_factory.h"
#include "main/mnemonic.h"
#include "main/notice_announcer.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>

#include <memory>
#include <optional>
#include <vector>

namespace quarzel::accessibility
{
namespace
{

struct AccessibleText
{
    const char* control;
    // The name is this label's caption as shown ...
    const char* captionLabel;
    // ... or this catalogue text; neither: the control's own caption.
    std::optional<MessageId> name;
    std::optional<MessageId> description;
};

// Controls whose caption is a label beside them, that have no caption, or whose caption alone does
// not say what they do. Check boxes and buttons not listed are named by their own caption and
// described by their hint.
const AccessibleText Texts[] = {
    {"cmbComPort", "lblComPort", {}, msg::rsacccomportdesc},
    {"edtBootloaderPassword", "lblBootloaderPassword", {}, {}},
    {"ckbAdvancedMode", nullptr, {}, msg::rsaccadvanceddesc},
    {"edtFirmwareFilename", "lblFirmwareFilename", {}, {}},
    {"btnSelectFirmwareFilename", nullptr, {}, msg::rsaccselectdesc},
    {"memUpdateLog", nullptr, msg::rsaccinfolist, msg::rsaccinfolistdesc},
    {"memUpdateStatus", nullptr, msg::rsaccstatuslist, msg::rsaccstatuslistdesc},
    {"pgbProgramConnect", "lblProgramConnect", {}, {}},
    {"pgbProgramWrite", "lblProgramWrite", {}, {}},
    {"pgbProgramVerify", "lblProgramVerify", {}, {}},
    {"pgbUpdateProgress", nullptr, msg::rsprogress, {}},
    {"cmbBaudRate", "lblBaudRate", {}, {}},
    {"edtConnectTries", "lblConnectTries", {}, {}},
    {"rdbFWKeyOnce", nullptr, msg::rsaccfwkeyonce, {}},
    {"rdbFWKeyTenth", nullptr, msg::rsaccfwkeytenth, {}},
    {"cmbFWKeyParseMode", nullptr, msg::rsaccfwkeyformat, {}},
    {"edtFWKey", nullptr, msg::rsaccfwkey, {}},
    {"stgMemoryView", nullptr, msg::rsaccmemoryview, msg::rsaccmemoryviewdesc},
    {"edtVersionInfo", nullptr, msg::rsaccversion, {}},
};

QAccessibleInterface* Interfaces(const QString& className, QObject* object)
{
    if (className == "QTabBar")
        if (auto* bar = qobject_cast<QTabBar*>(object))
            return new AccessibleTabBar(bar);
#ifdef Q_OS_UNIX
    // Qt names a drop-down list by its entry there; ours carry a name of their own.
    if (className == "QComboBox")
        if (auto* combo = qobject_cast<QComboBox*>(object); combo && !combo->isEditable())
            return new AccessibleComboBox(combo);
#endif
    if (className != "QWidget")
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (auto* announcer = dynamic_cast<NoticeAnnouncer*>(widget))
        return new QAccessibleWidget(announcer, QAccessible::AlertMessage);
    // A top-level plain widget is a window (a frame for AT-SPI), not the client area Qt makes of it.
    if (widget->isWindow())
        return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}

// Showing a tab or hiding it changes nothing Qt would announce: say it for the tab's page tab.
void AnnounceTabVisibility(QTabWidget* tabs)
{
    auto shown = std::make_shared<std::vector<bool>>();
    for (int i = 0; i < tabs->count(); ++i)
        shown->push_back(tabs->isTabVisible(i));
    const auto compare = [tabs, shown]
    {
        for (int i = 0; i < tabs->count() && i < static_cast<int>(shown->size()); ++i)
        {
            if (tabs->isTabVisible(i) == (*shown)[i])
                continue;
            (*shown)[i] = tabs->isTabVisible(i);
            QAccessibleEvent event(tabs->tabBar(),
                                   (*shown)[i] ? QAccessible::ObjectShow : QAccessible::ObjectHide);
            event.setChild(i);
            QAccessible::updateAccessibility(&event);
        }
    };
    if (auto* advancedMode = tabs->window()->findChild<QCheckBox*>("ckbAdvancedMode"))
        QObject::connect(advancedMode, &QCheckBox::toggled, tabs, compare);
    QObject::connect(tabs, &QTabWidget::currentChanged, tabs, compare);
}

} // namespace

void Install()
{
    static bool installed = false;
    if (!installed)
    {
        QAccessible::installFactory(Interfaces);
        installed = true;
    }
}

void Apply(QWidget& window)
{
    Install();
    for (const AccessibleText& t : Texts)
    {
        auto* control = window.findChild<QWidget*>(t.control);
        if (!control)
            continue;
        if (t.captionLabel)
            control->setAccessibleName(WithoutMnemonic(window.findChild<QLabel*>(t.captionLabel)->text()));
        else if (t.name)
            control->setAccessibleName(Q(*t.name));
        if (t.description)
            control->setAccessibleDescription(Q(*t.description));
    }
    if (auto* tabs = window.findChild<QTabWidget*>("PageControl"))
        AnnounceTabVisibility(tabs);
}

} // namespace quarzel::accessibility
