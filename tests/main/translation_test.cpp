// Start-up translation: a partial catalogue file replaces only the names it has.
#include "window_fixture.h"

#include "i18n/catalogue.h"
#include "main/dialog_button_translator.h"
#include "main/translation_file.h"
#include "main/translation_loader.h"

#include <QCoreApplication>
#include <QDir>

namespace quarzel::test
{
namespace
{

class Translation : public WindowFixture
{
  protected:
    ~Translation() override { i18n::RemoveTranslation(); }
};

TEST_F(Translation, PartialFileReplacesOnlyItsNames)
{
    std::filesystem::create_directory(File("translations"));
    WriteAll(File("translations/quarzel_en.tsv"), "# English\n"
                                                  "i18n.rsidle\tNothing to do!\n"
                                                  "rsprogress\tProgress\n"
                                                  "i18n.rsnosuchname\tignored\n"
                                                  "broken line without tab\n");
    const QString used = TranslationLoader::Load(QString::fromStdString(Folder), QLocale("en_GB"));
    EXPECT_EQ(used.toStdString(), File("translations/quarzel_en.tsv"));
    EXPECT_EQ(i18n::Text(msg::rsidle), "Nothing to do!");
    EXPECT_EQ(i18n::Text(msg::rsprogress), "Progress");
    EXPECT_EQ(i18n::Text(msg::rsexiting), "Das Programm wird jetzt beendet.");
}

TEST_F(Translation, MissingFileOrFolderChangesNothing)
{
    EXPECT_TRUE(TranslationLoader::Load(QString::fromStdString(Folder), QLocale("fr_FR")).isEmpty());
    EXPECT_EQ(i18n::Text(msg::rsidle), "Nichts zu tun!");
    std::filesystem::create_directory(File("translations"));
    EXPECT_TRUE(TranslationLoader::Load(QString::fromStdString(Folder), QLocale("fr_FR")).isEmpty());
    EXPECT_EQ(i18n::Text(msg::rsidle), "Nichts zu tun!");
}

TEST_F(Translation, EscapesAndUnqualifiedNames)
{
    const auto table = ParseTranslationText("\xEF\xBB\xBFrsidle\ta\\r\\nb\\\\c\r\nprotocol.x\ty\n");
    EXPECT_EQ(table.at("i18n.rsidle"), "a\r\nb\\c");
    EXPECT_EQ(table.at("protocol.x"), "y");
}

TEST_F(Translation, StandardDialogButtonsAreGerman)
{
    WindowTestApp();
    TMainWindow window(Env());
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), "&Ja");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&No"), "&Nein");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), "&OK");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Abbrechen");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Save"), "Save");
}

} // namespace
} // namespace quarzel::test
