#include "main/system_fonts.h"

#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QString>

namespace quarzel
{

#ifdef _WIN32
namespace
{

// True when the face drawn is not the face asked for.
bool Substituted(const QFont& font)
{
    return QFontInfo(font).family().compare(font.family(), Qt::CaseInsensitive) != 0;
}

QFont WithAvailableFace(QFont font)
{
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    return font;
}

} // namespace
#endif

void ReplaceMissingSystemFonts()
{
#ifdef _WIN32
    // Only classes the system gave a face of their own; a class font where there was none would
    // stop those widgets from inheriting their window's font.
    const QFont general = QApplication::font();
    for (const char* className :
         {"QMessageBox", "QTipLabel", "QAbstractItemView", "QStatusBar", "QMenu", "QHeaderView"})
        if (const QFont font = QApplication::font(className); font != general && Substituted(font))
            QApplication::setFont(WithAvailableFace(font), className);
    if (Substituted(general))
        QApplication::setFont(WithAvailableFace(general));
#endif
}

} // namespace quarzel
