#include "main/translation_loader.h"

#include "platform/program_folders.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace quarzel
{

QString TranslationLoader::Load(const std::string& option, const std::string& executablePath)
{
    const QString language = QString::fromStdString(SetUpProgramLanguage(option, executablePath));
    LoadQtTexts(language);
    return language;
}

void TranslationLoader::LoadQtTexts(const QString& language)
{
    const QLocale locale(language);
    QLocale::setDefault(locale);
    if (language == "en" || language.startsWith("en_"))
        return;
    if (auto* qt = new QTranslator(QCoreApplication::instance());
        qt->load(locale, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
}

} // namespace quarzel
