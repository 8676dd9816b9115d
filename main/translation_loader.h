#pragma once

#include <QString>
#include <QStringList>

#include <string>

namespace quarzel
{

// Start-up translation, before any window exists: the language of the run (--lang, QUARZEL_LANG,
// the system's; German when it has no translation) gives the catalogue and window texts from the
// program's translation files and Qt's own texts (file dialog) from Qt's translations.
class TranslationLoader
{
  public:
    // Returns the language used ("de", "en").
    static QString Load(const std::string& option, const std::string& executablePath);

    // Qt's own texts for a language chosen by the core, from the program's translation folders
    // (the Windows folder ships them) or Qt's; nothing to load for English, Qt's source language.
    static void LoadQtTexts(const QString& language, const QStringList& folders);
};

} // namespace quarzel
