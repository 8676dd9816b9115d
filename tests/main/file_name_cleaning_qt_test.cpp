// The core cleans a settings file's firmware name exactly as the window's toolkit did (QString's
// trimming, then QDir::cleanPath): many generated names, well-formed UTF-8 or not, side by side.
#include "application/file_name_cleaning.h"

#include <QDir>
#include <QString>

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>

namespace quarzel::test
{
namespace
{

std::string QtCleanedName(const std::string& name)
{
    const QString trimmed = QString::fromStdString(name).trimmed();
    return trimmed.isEmpty() ? std::string() : QDir::cleanPath(trimmed).toStdString();
}

TEST(FileNameCleaningLikeQt, GeneratedNames)
{
    // Pieces that matter to the cleaning: dots, separators, blanks of several scripts, broken and
    // overlong UTF-8, a drive.
    const std::string pieces[] = {"a",
                                  "b",
                                  ".",
                                  "..",
                                  "/",
                                  "/",
                                  "\\",
                                  " ",
                                  "\t",
                                  "\xc2\xa0",
                                  "\xe3\x80\x80",
                                  "\xc4",
                                  "\xe2\x82",
                                  "\xed\xa0\x80",
                                  "\xf0\x9f\x98\x80",
                                  "\xc0\xaf",
                                  "\xf4\x90\x80\x80",
                                  "\x85",
                                  "\xc2\x85",
                                  "C:"};
    std::mt19937 random(20261218);
    int differences = 0;
    for (int n = 0; n < 200000 && differences < 5; ++n)
    {
        std::string name;
        for (unsigned k = random() % 9; k > 0; --k)
            name += pieces[random() % std::size(pieces)];
        const std::string expected = QtCleanedName(name);
        if (CleanFileName(name) != expected)
        {
            ++differences;
            ADD_FAILURE() << "[" << name << "]: core [" << CleanFileName(name) << "], Qt [" << expected
                          << "]";
        }
        // The path alone, where the name is text Qt keeps as it is.
        if (QString::fromStdString(name).toStdString() == name &&
            CleanPath(name) != QDir::cleanPath(QString::fromStdString(name)).toStdString())
        {
            ++differences;
            ADD_FAILURE() << "[" << name << "]: path [" << CleanPath(name) << "], Qt ["
                          << QDir::cleanPath(QString::fromStdString(name)).toStdString() << "]";
        }
    }
}

} // namespace
} // namespace quarzel::test
