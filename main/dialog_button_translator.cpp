/*
 * Answers Qt's lookups for the standard button captions in the "QPlatformTheme" context from the
 * message catalogue. Other texts get a null string, on which Qt goes on to the next translator or
 * the source text.
 */
#include "main/dialog_button_translator.h"

#include "i18n/catalogue.h"

#include <cstring>

namespace quarzel
{

QString DialogButtonTranslator::translate(const char* context, const char* sourceText, const char*, int) const
{
    if (!context || !sourceText || std::strcmp(context, "QPlatformTheme") != 0)
        return {};
    const auto is = [&](const char* s) { return std::strcmp(sourceText, s) == 0; };
    if (is("&Yes"))
        return QString::fromStdString(i18n::Text(msg::rsdialogyes));
    if (is("&No"))
        return QString::fromStdString(i18n::Text(msg::rsdialogno));
    if (is("OK"))
        return QString::fromStdString(i18n::Text(msg::rsdialogok));
    if (is("Cancel"))
        return QString::fromStdString(i18n::Text(msg::rsdialogcancel));
    return {};
}

} // namespace quarzel
