/*
 * Copies a caption but skips each "&" that has a character after it: "&A && B" becomes "A & B",
 * and a single "&" at the end stays.
 */
#include "main/mnemonic.h"

namespace quarzel
{

QString WithoutMnemonic(const QString& caption)
{
    QString shown;
    shown.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i)
    {
        if (caption[i] == u'&' && i + 1 < caption.size())
            ++i;
        shown += caption[i];
    }
    return shown;
}

} // namespace quarzel
