#include "app/window_program.h"

#include "main/main_window.h"
#include "main/signal_watch.h"
#include "main/system_fonts.h"
#include "main/translation_loader.h"
#include "platform/run_interruption.h"

#include <QApplication>
#include <QIcon>

#include <string>
#include <vector>

#ifndef _WIN32
#include "platform/standard_descriptors.h"
#endif

namespace quarzel
{

int RunWindowProgram(int argc, char** argv, const std::function<void(MainWindow&)>& afterShow)
{
#ifndef _WIN32
    // Before anything is opened: a serial port must never become our stdout.
    EnsureStandardDescriptors();
#endif
    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(":/quarzel.png"));
    ReplaceMissingSystemFonts();

    MainWindow::Environment environment;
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
    TranslationLoader::Load(language, QCoreApplication::applicationFilePath().toStdString());
    MainWindow window(std::move(environment));
    window.show();
    if (afterShow)
        afterShow(window);
    RunInterruption::Install();
    const SignalWatch signalWatch(window, [](int exitCode) { QCoreApplication::exit(exitCode); });
    return app.exec();
}

} // namespace quarzel
