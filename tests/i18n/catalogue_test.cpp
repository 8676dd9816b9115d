/*
 * Checks the built-in German message table, its agreement with the English translation file, and
 * what an installed translation does to the texts. The installed translation is shared by the
 * whole process: InstallTranslation sets it, Text and Format read it, and RemoveTranslation brings
 * the German back. The tests therefore run on a fixture that removes it at the end. The
 * parameterised cases offer fitting and unfitting texts for one message and compare what Text,
 * RefusedTranslations and Format then give.
 */
#include "i18n/catalogue.h"
#include "i18n/catalogue_table.h"
#include "i18n/format.h"
#include "i18n/translation_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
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
    // Runs after a failed test too, so a translation left installed by one test cannot change the
    // texts the next one reads.
    void TearDown() override { i18n::RemoveTranslation(); }
};

TEST_F(CatalogueTest, HoldsEveryMessageOnceWithModulePrefix)
{
    // At least one character must follow the prefix: i18n.rsidle passes, a bare i18n.rs fails on
    // the size check.
    const std::vector<std::string> modules = {"i18n.rs", "tools.rs", "protocol.rs", "update.rs", "hint.rs",
                                              "cli.rs",  "main.rs",  "platform.rs", "package.rs"};
    std::set<std::string> names;
    for (const auto& e : i18n::DefaultCatalogue())
    {
        const std::string n = e.name;
        EXPECT_TRUE(names.insert(n).second) << "twice: " << n;
        EXPECT_TRUE(std::any_of(modules.begin(), modules.end(),
                                [&n](const std::string& m) { return n.rfind(m, 0) == 0 && n.size() > m.size(); }))
            << "no module prefix: " << n;
    }
    // An empty catalogue would pass the loop above without a single check.
    EXPECT_FALSE(names.empty());
}

// A message added in German only would reach an English user in German; one whose English text
// has other placeholders would be refused at load.
TEST_F(CatalogueTest, EveryMessageHasAnEnglishTextWithTheSamePlaceholders)
{
    const char* root = std::getenv("QUARZEL_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    const auto english = ReadTranslationFile(std::string(root) + "/translations/quarzel_en.tsv");
    for (const auto& e : i18n::DefaultCatalogue())
    {
        const auto found = english.find(e.name);
        if (found == english.end() || found->second.empty())
        {
            ADD_FAILURE() << "no English text: " << e.name;
            continue;
        }
        EXPECT_EQ(FormatDirectives(found->second), FormatDirectives(e.text)) << e.name;
    }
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
    // The third name is not in the catalogue: it neither stops the other two nor becomes readable
    // through Text, which gives an empty string for it.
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

// A translated text must take the German text's placeholders, in order: one that does not is
// refused at load (the German text stays), so formatting the message never fails later.
struct PlaceholderCase
{
    const char* Translation; // for rserrrecordchecksum, German "Record-Prüfsumme üngültig (Zeile %d)"
    // False means that the German text stays and the name turns up in RefusedTranslations.
    bool Taken;
};

// GoogleTest finds this function by argument-dependent lookup and prints the text in place of the
// raw bytes of the struct.
void PrintTo(const PlaceholderCase& c, std::ostream* out)
{
    *out << '"' << c.Translation << '"';
}

// Adds the parameter interface alone, since CatalogueTest already brings the Test base;
// TestWithParam would bring a second one.
class TranslationPlaceholders : public CatalogueTest, public ::testing::WithParamInterface<PlaceholderCase>
{
};

TEST_P(TranslationPlaceholders, MustMatchTheGermanText)
{
    const PlaceholderCase& c = GetParam();
    // Copied before the installation, because afterwards Text may give the translated text.
    const std::string german = i18n::Text(msg::rserrrecordchecksum);
    i18n::InstallTranslation(
        {{"tools.rserrrecordchecksum", c.Translation}, {"i18n.rsidle", "Nothing to do!"}});
    EXPECT_EQ(i18n::Text(msg::rserrrecordchecksum), c.Taken ? std::string(c.Translation) : german);
    EXPECT_EQ(i18n::Text(msg::rsidle), "Nothing to do!") << "the other texts are taken";
    EXPECT_EQ(i18n::RefusedTranslations(),
              c.Taken ? std::vector<std::string>{} : std::vector<std::string>{"tools.rserrrecordchecksum"});
    EXPECT_NO_THROW(Format(msg::rserrrecordchecksum, {7}));
}

// The German text takes exactly one %d. An added %% is accepted because it takes no argument.
// Refused are another type (%s), none, one too many, another width (%5d), a single percent sign in
// running text, and a percent sign that ends the text.
INSTANTIATE_TEST_SUITE_P(Cases, TranslationPlaceholders,
                         ::testing::Values(PlaceholderCase{"Record checksum invalid (line %d)", true},
                                           PlaceholderCase{"100%% sure: bad checksum in line %d", true},
                                           PlaceholderCase{"Record checksum invalid (line %s)", false},
                                           PlaceholderCase{"Record checksum invalid", false},
                                           PlaceholderCase{"Record %d checksum invalid (line %d)", false},
                                           PlaceholderCase{"Record checksum invalid (line %5d)", false},
                                           PlaceholderCase{"Record checksum 100% invalid (line %d)", false},
                                           PlaceholderCase{"Record checksum invalid (line %", false}));

TEST_F(CatalogueTest, RefusalsEndWithTheTranslation)
{
    i18n::InstallTranslation(
        {{"i18n.rsinfosignature", "Signature: %d"}, {"tools.rserrrecordchecksum", "%s"}});
    // The outer parentheses keep the macro from splitting the list at its comma.
    EXPECT_EQ(i18n::RefusedTranslations(),
              (std::vector<std::string>{"i18n.rsinfosignature", "tools.rserrrecordchecksum"}));
    i18n::RemoveTranslation();
    EXPECT_TRUE(i18n::RefusedTranslations().empty());
}

} // namespace
} // namespace quarzel
