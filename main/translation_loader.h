#pragma once

#include <QLocale>
#include <QString>

namespace quarzel
{

// Start-up translation for the user's language, before any window exists: Qt's own texts from the
// Qt translations, and the catalogue texts from "<folder>/translations/quarzel_<lang>.tsv" (tried as
// "de_AT", then "de"). Without a file nothing changes; names a file lacks keep their German text.
class TranslationLoader
{
  public:
    // Returns the catalogue file that was installed, or an empty text.
    static QString Load(const QString& executableFolder, const QLocale& locale = QLocale::system());
};

} // namespace quarzel
