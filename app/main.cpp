#include "i18n/catalogue.h"
#include "i18n/messages.h"
#include "main/main_window.h"
#include "main/signal_watch.h"
#include "main/system_fonts.h"
#include "main/translation_loader.h"
#include "platform/run_interruption.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <string>
#include <vector>

#ifndef _WIN32
#include "platform/standard_descriptors.h"
#endif

namespace
{

// With QUARZEL_SCREENSHOT_RUN set: press the start button and save what the user sees while the
// run waits for the device (the blinking notice) and at each message box, which is then answered
// (Yes to a question), and after the run.
void ShootRun(quarzel::MainWindow& window, const QString& shots, const QString& prefix)
{
    auto* watch = new QTimer(&window);
    auto* label = window.findChild<QLabel*>("lblUpdateProgress");
    const QString notice = QString::fromStdString(quarzel::i18n::Text(quarzel::msg::rsnoticerestart));
    QObject::connect(watch, &QTimer::timeout, &window,
                     [=, &window, boxes = 0, noticeShot = false]() mutable
                     {
                         if (!noticeShot && label->isVisible() && label->text() == notice)
                         {
                             noticeShot = true;
                             window.grab().save(QDir(shots).filePath(prefix + "_notice.png"));
                         }
                         auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                         if (!box || !box->isVisible())
                             return;
                         box->grab().save(
                             QDir(shots).filePath(QString("%1_box%2.png").arg(prefix).arg(++boxes)));
                         QAbstractButton* answer = box->button(QMessageBox::Yes);
                         (answer ? answer : box->defaultButton())->click();
                     });
    watch->start(150);
    window.findChild<QPushButton*>("btnUpdateControl")->click();
    // The run goes on on its own thread: wait here for its end, with the window answering.
    QEventLoop untilEnd;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &untilEnd,
                     [&window, &untilEnd]
                     {
                         if (!window.IsUpdateRunning())
                             untilEnd.quit();
                     });
    poll.start(50);
    untilEnd.exec();
    watch->stop();
    QCoreApplication::processEvents();
    window.grab().save(QDir(shots).filePath(prefix + "_result.png"));
}

// Hooks for the screenshot script and the start-up benchmark, kept out of the command line, whose
// first argument belongs to the program. QUARZEL_SCREENSHOT_DIR: save a picture of every shown tab
// (and with QUARZEL_SCREENSHOT_RUN of a run), then end. QUARZEL_QUIT_WHEN_SHOWN: end as soon as the
// window is on screen; "close": close it as the user does (the settings are written).
void InstallHooks(quarzel::MainWindow& window)
{
    const QString shots = qEnvironmentVariable("QUARZEL_SCREENSHOT_DIR");
    if (!shots.isEmpty())
    {
        QTimer::singleShot(
            500, &window,
            [&window, shots]
            {
                QDir().mkpath(shots);
                const QString prefix = qEnvironmentVariable("QUARZEL_SCREENSHOT_PREFIX", "window");
                auto* tabs = window.findChild<QTabWidget*>("PageControl");
                for (int i = 0; i < tabs->count(); ++i)
                {
                    if (!tabs->isTabVisible(i))
                        continue;
                    tabs->setCurrentIndex(i);
                    QCoreApplication::processEvents();
                    window.grab().save(QDir(shots).filePath(
                        QString("%1_%2_%3.png").arg(prefix).arg(i).arg(tabs->widget(i)->objectName())));
                }
                if (!qEnvironmentVariableIsEmpty("QUARZEL_SCREENSHOT_RUN"))
                {
                    tabs->setCurrentIndex(0);
                    ShootRun(window, shots, prefix);
                }
                QCoreApplication::exit(0);
            });
    }
    else if (qEnvironmentVariable("QUARZEL_QUIT_WHEN_SHOWN") == "close")
        QTimer::singleShot(0, &window, [&window] { window.close(); });
    else if (!qEnvironmentVariableIsEmpty("QUARZEL_QUIT_WHEN_SHOWN"))
        QTimer::singleShot(0, &window, [] { QCoreApplication::exit(0); });
}

} // namespace

int main(int argc, char** argv)
{
#ifndef _WIN32
    // Before anything is opened: a serial port must never become our stdout.
    quarzel::EnsureStandardDescriptors();
#endif
    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(":/quarzel.png"));
    quarzel::ReplaceMissingSystemFonts();

    quarzel::MainWindow::Environment environment;
    // Qt's list, not argv: on Windows argv holds the ANSI code page, which loses umlauts in names.
    // "--lang de|en" (or "--lang=en") chooses the language and is no argument of the window.
    const QStringList arguments = QCoreApplication::arguments();
    std::string language;
    for (qsizetype i = 1; i < arguments.size(); ++i)
    {
        if (arguments[i] == "--lang" && i + 1 < arguments.size())
            language = arguments[++i].toStdString();
        else if (arguments[i].startsWith("--lang="))
            language = arguments[i].mid(7).toStdString();
        else
            environment.arguments.push_back(arguments[i].toStdString());
    }
    if (language != "de" && language != "en")
        language.clear();
    quarzel::TranslationLoader::Load(language, QCoreApplication::applicationFilePath().toStdString());
    quarzel::MainWindow window(std::move(environment));
    window.show();
    InstallHooks(window);
    quarzel::RunInterruption::Install();
    const quarzel::SignalWatch signalWatch(window, [](int exitCode) { QCoreApplication::exit(exitCode); });
    return app.exec();
}
