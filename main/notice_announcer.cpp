#include "main/notice_announcer.h"

#include "i18n/catalogue.h"
#include "main/control_factory.h"

#include <QLabel>
#include <QPlainTextEdit>

namespace quarzel
{

NoticeAnnouncer::NoticeAnnouncer(QWidget& window) : QWidget(&window), m_window(window)
{
    setObjectName("NoticeAnnouncer");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // Focus by the program only: the alert is no stop of the tab order.
    setFocusPolicy(Qt::ClickFocus);
    hide();
}

void NoticeAnnouncer::Notice(bool visible, const QString& text)
{
    const bool wasShown = m_noticeShown;
    m_noticeShown = visible;
    if (visible && !wasShown)
        Announce(text);
    else if (Announcing())
        Finish();
}

QWidget* NoticeAnnouncer::NoticePlace() const
{
    auto* notice = m_window.findChild<QLabel*>("lblFlashNotice");
    if (notice && notice->parentWidget()->isVisibleTo(&m_window))
        return notice;
    return m_window.findChild<QLabel*>("lblUpdateProgress");
}

void NoticeAnnouncer::Announce(const QString& text)
{
    if (const QWidget* place = NoticePlace())
        setGeometry(QRect(place->mapTo(&m_window, QPoint(0, 0)), place->size()));
    setAccessibleName(text);
    setAccessibleDescription(Q(msg::rsaccnoticedesc));
    // The window's own focus: it holds also while a box or another program is active.
    m_focusBefore = m_window.focusWidget();
    raise();
    show();
    setFocus(Qt::OtherFocusReason);
}

void NoticeAnnouncer::Finish()
{
    if (m_window.focusWidget() == this)
    {
        QWidget* next = m_focusBefore;
        auto* status = m_window.findChild<QPlainTextEdit*>("memUpdateStatus");
        if (status && status->isVisibleTo(&m_window) && status->isEnabled())
            next = status;
        // Before hiding: a hidden focus widget would hand the focus to the next stop first.
        if (next && next->isVisibleTo(&m_window) && next->isEnabled())
            next->setFocus(Qt::OtherFocusReason);
    }
    hide();
}

} // namespace quarzel
