#include "main/qt_app_shell.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMetaObject>
#include <QUrl>

namespace quarzel
{

void QtAppShell::Terminate()
{
    // exit(), not quit(): quit() would close the windows and so save the settings. Queued, because
    // the request may come before the event loop runs (from the start-up handler).
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void QtAppShell::OpenUrl(const std::string& url)
{
    QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

} // namespace quarzel
