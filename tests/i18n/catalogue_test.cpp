#include "i18n/catalogue.h"
#include "i18n/catalogue_table.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>
#include <algorithm>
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
    const std::vector<std::string> modules = {"i18n.rs", "tools.rs", "protocol.rs", "update.rs",
                                              "hint.rs", "cli.rs",   "main.rs"};
    std::set<std::string> names;
    for (const auto& e : i18n::DefaultCatalogue())
    {
        const std::string n = e.name;
        EXPECT_TRUE(names.insert(n).second) << "twice: " << n;
        EXPECT_TRUE(std::any_of(modules.begin(), modules.end(),
                                [&n](const std::string& m) { return n.rfind(m, 0) == 0 && n.size() > m.size(); }))
            << "no module prefix: " << n;
    }
    EXPECT_FALSE(names.empty());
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
