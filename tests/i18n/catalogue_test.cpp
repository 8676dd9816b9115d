#include "i18n/catalogue.h"
#include "i18n/catalogue_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace quarzel
{
namespace
{

class CatalogueTest : public ::testing::Test
{
  protected:
    void TearDown() override { i18n::RemoveTranslation(); }
};

TEST_F(CatalogueTest, HoldsEveryMessageOnceWithModulePrefix)
{
    std::set<std::string> names;
    int main = 0, tools = 0, protocol = 0, update = 0, hint = 0, cli = 0, window = 0;
    for (const auto& e : i18n::DefaultCatalogue())
    {
        EXPECT_TRUE(names.insert(e.name).second) << "twice: " << e.name;
        const std::string n = e.name;
        main += n.rfind("i18n.rs", 0) == 0;
        tools += n.rfind("tools.rs", 0) == 0;
        protocol += n.rfind("protocol.rs", 0) == 0;
        update += n.rfind("update.rs", 0) == 0;
        hint += n.rfind("hint.rs", 0) == 0;
        cli += n.rfind("cli.rs", 0) == 0;
        window += n.rfind("main.rs", 0) == 0;
    }
    EXPECT_EQ(main, 130);
    // the loader's eight plus the segment-range and the not-a-file message; the USB port
    // identity's three errors and four labels
    EXPECT_EQ(tools, 17);
    EXPECT_EQ(protocol, 7);
    // interrupted run and who cancelled it, oversized settings file, settings file without a known
    // section, the package's USB device found or not
    EXPECT_EQ(update, 6);
    EXPECT_EQ(hint, 14);  // connection triage, port access and adapter latency
    EXPECT_EQ(cli, 13);   // factory mode: summary table, results, repeat waiting, claimed log, repeated port
    // the question for a settings file dropped on the window; the cancel question and its sentence
    // about the incomplete firmware
    EXPECT_EQ(window, 3);
    EXPECT_EQ(names.size(), static_cast<std::size_t>(main + tools + protocol + update + hint + cli + window));
}

TEST_F(CatalogueTest, KeepsUtf8SymbolsAndBlanks)
{
    EXPECT_EQ(i18n::Text(msg::rsstatusfailed), "\u2639 Firmware-Update fehlgeschlagen! \u2639");
    EXPECT_EQ(i18n::Text(msg::rsstatussuccess), "\u263A Firmware-Update \"%s\" erfolgreich! \u263A");
    EXPECT_EQ(i18n::Text(msg::rscaptionprogram), " Programm ");
    EXPECT_EQ(i18n::Text(msg::rscaptionprogramsize), " Programm (%s) ");
    EXPECT_EQ(i18n::Text(msg::rserrinvalidresponse), "Ungültige Antwort des Bootloaders (0x%.2x) ");
    EXPECT_EQ(i18n::Text(msg::rserrrecordchecksum), "Record-Prüfsumme üngültig (Zeile %d)");
    EXPECT_EQ(i18n::Text(msg::rserrnotnumber), "\"$%s\" ist keine gültige Zahl");
}

TEST_F(CatalogueTest, TranslationReplacesByNameAndFallsBackToGerman)
{
    i18n::InstallTranslation({{"i18n.rsidle", "Nothing to do!"},
                              {"protocol.rserrnoack", "Transfer not acknowledged"},
                              {"i18n.rsnosuchname", "ignored"}});
    EXPECT_EQ(i18n::Text(msg::rsidle), "Nothing to do!");
    EXPECT_EQ(i18n::Text(msg::rserrnoack), "Transfer not acknowledged");
    EXPECT_EQ(i18n::Text(msg::rsprogress), "Fortschritt");
    EXPECT_EQ(i18n::Text("i18n.rsnosuchname"), "");

    i18n::InstallTranslation({{"i18n.rsprogress", "Progress"}});
    EXPECT_EQ(i18n::Text(msg::rsidle), "Nichts zu tun!") << "a new translation replaces the old one";
    EXPECT_EQ(i18n::Text(msg::rsprogress), "Progress");
}

} // namespace
} // namespace quarzel
