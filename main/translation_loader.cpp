/*
 * Settles the language of the run first, then searches for Qt's texts in that language, the
 * program's folders before Qt's own; the first file that loads wins.
 */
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
    QStringList folders;
    for (const std::string& folder : TranslationFolders(executablePath))
        folders << QString::fromStdString(folder);
    LoadQtTexts(language, folders);
    return language;
}

void TranslationLoader::LoadQtTexts(const QString& language, const QStringList& folders)
{
    const QLocale locale(language);
    // Set ahead of the English return, so that default number and date formats follow the language
    // there too.
    QLocale::setDefault(locale);
    if (language == "en" || language.startsWith("en_"))
        return;
    // Installing does not pass ownership, so the application, which must already exist, is made
    // the parent.
    auto* qt = new QTranslator(QCoreApplication::instance());
    for (const QString& folder : folders + QStringList{QLibraryInfo::path(QLibraryInfo::TranslationsPath)})
        if (qt->load(locale, "qtbase", "_", folder))
        {
            QCoreApplication::installTranslator(qt);
            return;
        }
    delete qt;
}

} // namespace quarzel
