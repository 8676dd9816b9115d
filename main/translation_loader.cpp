#include "main/translation_loader.h"

#include "i18n/catalogue.h"
#include "main/translation_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

namespace quarzel
{

QString TranslationLoader::Load(const QString& executableFolder, const QLocale& locale)
{
    if (auto* qt = new QTranslator(QCoreApplication::instance());
        qt->load(locale, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;

    const QDir folder(QDir(executableFolder).filePath("translations"));
    const QString name = locale.name();
    for (const QString& lang : {name, name.section('_', 0, 0)})
    {
        const QString file = folder.filePath("quarzel_" + lang + ".tsv");
        if (lang.isEmpty() || !QFileInfo(file).isFile())
            continue;
        const auto table = ReadTranslationFile(file.toStdString());
        if (table.empty())
            continue;
        i18n::InstallTranslation(table);
        return file;
    }
    return {};
}

} // namespace quarzel
