// The window in another language: captions and hints from the translation file, Qt's own buttons.
#include "window_fixture.h"

#include "i18n/catalogue.h"
#include "i18n/form_texts.h"
#include "i18n/language_choice.h"
#include "i18n/messages.h"
#include "i18n/translation_file.h"
#include "main/dialog_button_translator.h"
#include "main/mnemonic.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTabWidget>

#include <cctype>
#include <map>
#include <set>
#include <vector>

namespace quarzel::test
{
namespace
{

// Without the variable the name stays relative, so the test must then run from the source folder.
// The result may be a file or, for LanguageChoice, a folder.
std::string SourceFile(const std::string& name)
{
    const char* root = std::getenv("QUARZEL_SOURCE_DIR");
    return root ? std::string(root) + "/" + name : name;
}

// Every text of the window that a translation can replace, by its key: named controls with a
// caption, title or tab caption (".Caption") or a tool tip (".Hint"), as the window is built.
std::map<std::string, std::string> TranslatableTexts(QWidget& window)
{
    std::map<std::string, std::string> texts;
    // The search goes through all levels. Widgets without a name have no key, and names that begin
    // with "qt_" belong to Qt's own inner widgets; both are left out.
    for (QWidget* widget : window.findChildren<QWidget*>())
    {
        const std::string key = std::string(i18n::FormPrefix) + widget->objectName().toStdString();
        if (widget->objectName().isEmpty() || widget->objectName().startsWith("qt_"))
            continue;
        QString caption;
        // QAbstractButton covers push buttons, check boxes and radio buttons at once. Other kinds
        // of widget can still add a tool tip or, as a tab page, a tab caption.
        if (auto* group = qobject_cast<QGroupBox*>(widget))
            caption = group->title();
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            caption = button->text();
        else if (auto* label = qobject_cast<QLabel*>(widget))
            caption = label->text();
        // QTabWidget keeps its pages in an inner stack, so a page finds the tab widget two levels
        // up. indexOf() gives -1 for a widget that is no page.
        if (auto* tabs = widget->parentWidget()
                             ? qobject_cast<QTabWidget*>(widget->parentWidget()->parentWidget())
                             : nullptr)
            if (const int index = tabs->indexOf(widget); index >= 0)
                caption = tabs->tabText(index);
        // Empty texts get no entry, so a label that is only filled later does not demand a
        // translation.
        if (!caption.isEmpty())
            texts[key + ".Caption"] = caption.toStdString();
        if (!widget->toolTip().isEmpty())
            texts[key + ".Hint"] = widget->toolTip().toStdString();
    }
    return texts;
}

// Installed translations outlive a single test, so each test must take them away again or the next
// one would start in the wrong language. The window goes first, so that it does not outlive the
// texts it was built with.
class Translation : public WindowFixture
{
  protected:
    ~Translation() override
    {
        Window.reset();
        i18n::RemoveTranslation();
        i18n::RemoveFormTexts();
    }
};

// Captions added to the window later must come with their English text; keys of the file that no
// longer name a control are stale.
TEST_F(Translation, EnglishFileHasEveryWindowCaptionAndHint)
{
    const auto english = ReadTranslationFile(SourceFile("translations/quarzel_en.tsv"));
    // No translation is installed here, so the window carries its German texts and each missing
    // key can be reported together with them.
    MainWindow window(Env());
    const auto texts = TranslatableTexts(window);
    // Guards the loops below: if hardly any control were found, they would pass without having
    // checked much.
    ASSERT_GT(texts.size(), 40u);
    for (const auto& [key, german] : texts)
    {
        const auto found = english.find(key);
        EXPECT_TRUE(found != english.end() && !found->second.empty()) << key << " (" << german << ")";
        if (found != english.end())
        {
            // Titles such as " Connection " carry a blank at the front that is easily lost in a
            // translation file, so both languages must agree on it.
            EXPECT_EQ(found->second.front() == ' ', german.front() == ' ') << key;
        }
    }
    // These two keys carry the form's prefix but name no widget, so TranslatableTexts cannot find
    // them.
    const std::set<std::string> dialogKeys = {"TMainWindow.OpenFirmwareDialog.Caption",
                                              "TMainWindow.OpenFirmwareDialog.Filter"};
    // The other direction: keys that do not begin with the form prefix belong to messages and are
    // passed over.
    for (const auto& [key, text] : english)
        if (key.rfind(i18n::FormPrefix, 0) == 0 && !dialogKeys.count(key))
        {
            EXPECT_TRUE(texts.count(key)) << "names no control: " << key;
        }
}

TEST_F(Translation, EnglishWindowCaptionsHintsAndButtons)
{
    // The wishes are given in order of preference, and Install returns the language it took:
    // "en_US" is answered with "en". It has to run before Start, since the window is built with
    // the texts in force at that time.
    ASSERT_EQ(i18n::LanguageChoice::Install({"en_US", "en"}, {SourceFile("translations")}), "en");
    MainWindow& window = Start();
    auto* tabs = window.findChild<QTabWidget*>("PageControl");
    EXPECT_EQ(tabs->tabText(1).toStdString(), "Advanced");
    EXPECT_EQ(tabs->tabText(2).toStdString(), "Other");
    EXPECT_EQ(window.findChild<QGroupBox*>("gpbConnection")->title().toStdString(), " Connection ");
    EXPECT_EQ(window.findChild<QAbstractButton*>("btnUpdateControl")->text().toStdString(), "Start &update!");
    EXPECT_EQ(window.findChild<QWidget*>("ckbSaveLog")->toolTip().toStdString(),
              "Save the history as '*_UpdateLog.txt'");
    EXPECT_EQ(window.StatusText(), "Ready, no firmware file loaded");
    // The fixture's file dialog notes the title it was opened with, so the click proves that
    // dialog texts are translated too.
    window.findChild<QAbstractButton*>("btnSelectFirmwareFilename")->click();
    ASSERT_EQ(FileDialog.Titles.size(), 1u);
    EXPECT_EQ(FileDialog.Titles[0], "Quarzel - Open firmware file");
    // In English, Qt's own button texts must come through unchanged; in German the same lookup
    // gives "&Ja".
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), "&Yes");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
    // Only the beginning is compared, because what follows the colon is not part of the
    // translation.
    EXPECT_EQ(window.findChild<QLabel*>("lblBootloaderVersion")
                  ->text()
                  .toStdString()
                  .rfind("Bootloader version: ", 0),
              0u);
}

// Whatever the English window shows at start (captions, titles, tab captions, tool tips, the labels
// filled in code, the status line) holds no umlaut and none of the words German texts are made of.
TEST_F(Translation, EnglishWindowShowsNoGermanWord)
{
    ASSERT_EQ(i18n::LanguageChoice::Install({"en"}, {SourceFile("translations")}), "en");
    MainWindow& window = Start();
    std::vector<std::string> shown = {window.StatusText()};
    for (const auto& [key, text] : TranslatableTexts(window))
        shown.push_back(text);
    // Also brings in labels without a name, which TranslatableTexts skips. Labels found twice do
    // no harm.
    for (QLabel* label : window.findChildren<QLabel*>())
        shown.push_back(label->text().toStdString());
    ASSERT_GT(shown.size(), 40u);
    const std::set<std::string> german = {"nicht", "und",    "oder",  "der",           "das",
                                          "mit",   "für",    "Datei", "Einstellungen", "Verbindung",
                                          "Gerät", "Fehler", "Bereit"};
    // Whole words are compared, so an English "under" does not count as "und".
    for (const std::string& text : shown)
    {
        for (const char* umlaut : {"ä", "ö", "ü", "ß", "Ä", "Ö", "Ü"})
            EXPECT_EQ(text.find(umlaut), std::string::npos) << text;
        std::string word;
        // The added blank closes the last word; without it a text ending in "Datei" would never be
        // looked up.
        for (const char c : text + " ")
        {
            // Bytes from 0x80 up are parts of UTF-8 letters and keep "für" or "Gerät" in one
            // piece. The cast is needed because isalpha() is undefined for negative values.
            if (std::isalpha(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80)
                word += c;
            else
            {
                EXPECT_EQ(german.count(word), 0u) << word << " in: " << text;
                word.clear();
            }
        }
    }
}

// A translated text whose placeholders differ from the German one is not taken: the window says so
// in its information list and shows the German text.
TEST_F(Translation, RefusedTextIsNamedInTheInformationList)
{
    // The first text has %d where the German one has %s, so it must be refused. The second one
    // fits and must not be mentioned in the list.
    i18n::InstallTranslation({{"cli.rserrlogclaimed", "Log %d is taken"}, {"i18n.rsidle", "Nothing to do"}});
    MainWindow& window = Start();
    const std::string info = window.findChild<QPlainTextEdit*>("memUpdateLog")->toPlainText().toStdString();
    EXPECT_NE(info.find("Übersetzung von cli.rserrlogclaimed nicht übernommen"), std::string::npos) << info;
    EXPECT_EQ(info.find("rsidle"), std::string::npos) << info;
    EXPECT_EQ(i18n::Text(msg::rserrlogclaimed),
              "Update-Protokoll wird gerade von einem anderen Lauf geschrieben: %s");
}

// Where a caption ends: the start of the text area plus the text's width.
int TextEnd(QAbstractButton& b)
{
    // initFrom() copies the size, state and font of the widget, but not its caption, which is set
    // by hand. The style then tells where the text starts, right of the indicator.
    QStyleOptionButton opt;
    opt.initFrom(&b);
    opt.text = b.text();
    const auto element =
        qobject_cast<QRadioButton*>(&b) ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents;
    // The mark for the shortcut key is not drawn as a character and would make the text look wider
    // than it is.
    return b.style()->subElementRect(element, &opt, &b).left() +
           b.fontMetrics().horizontalAdvance(WithoutMnemonic(b.text()));
}

// The fixed layout takes both languages: no translated caption runs past its control.
TEST_F(Translation, CaptionsOfBothLanguagesFitTheirControls)
{
    for (const std::string language : {"de", "en"})
    {
        ASSERT_EQ(i18n::LanguageChoice::Install({language}, {SourceFile("translations")}), language);
        MainWindow& w = Start();
        for (QWidget* widget : w.findChildren<QWidget*>())
        {
            const std::string name = widget->objectName().toStdString();
            // With English installed, a control without an entry in the file still shows text from
            // elsewhere, so it is not measured. In German there is no such filter.
            if (!i18n::FormText(std::string(i18n::FormPrefix) + name + ".Caption") && language == "en")
                continue;
            if (auto* box = qobject_cast<QCheckBox*>(widget); box && !box->text().isEmpty())
            {
                EXPECT_LE(TextEnd(*box), box->width()) << language << " " << name;
            }
            // "1x" may reach into its neighbour's box, up to the neighbour's indicator.
            else if (auto* radio = qobject_cast<QRadioButton*>(widget); radio && name != "rdbFWKeyOnce")
            {
                EXPECT_LE(TextEnd(*radio), radio->width()) << language << " " << name;
            }
            else if (auto* button = qobject_cast<QPushButton*>(widget))
            {
                // Leaves 8 pixels for the frame: a button 100 pixels wide may hold 92 pixels of
                // text. Group boxes below keep 16 free in the same way.
                EXPECT_LE(button->fontMetrics().horizontalAdvance(WithoutMnemonic(button->text())) + 8,
                          button->width())
                    << language << " " << name;
            }
            else if (auto* group = qobject_cast<QGroupBox*>(widget))
            {
                EXPECT_LE(group->fontMetrics().horizontalAdvance(WithoutMnemonic(group->title())) + 16,
                          group->width())
                    << language << " " << name;
            }
            else if (auto* label = qobject_cast<QLabel*>(widget);
                     label && !label->wordWrap() && name.rfind("lbl", 0) == 0 &&
                     // These two fit their size to their text.
                     name != "lblUpdateProgress" && name != "lblFlashNotice")
            {
                EXPECT_LE(label->fontMetrics().horizontalAdvance(WithoutMnemonic(label->text())),
                          label->width())
                    << language << " " << name << ": " << label->text().toStdString();
            }
        }
        // The window has to go before the next language is installed, so that Start builds a new
        // one with the other texts.
        Window.reset();
    }
}

// No language is installed, so German is the default. The window is created for its effect: while
// it exists, Qt's lookups for standard buttons give German texts. "Save" shows that a text without
// an entry comes back as it was.
TEST_F(Translation, StandardDialogButtonsAreGerman)
{
    MainWindow window(Env());
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), "&Ja");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&No"), "&Nein");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), "&OK");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Abbrechen");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Save"), "Save");
}

} // namespace
} // namespace quarzel::test
