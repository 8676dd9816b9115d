#include "i18n/catalogue.h"
#include "i18n/catalogue_table.h"
#include "i18n/format.h"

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
    EXPECT_EQ(hint, 14); // connection triage, port access and adapter latency
    EXPECT_EQ(cli, 14);  // factory mode: summary table, results, repeat waiting, claimed log, repeated port;
                         // a refused translation text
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

// A translated text must take the German text's placeholders, in order: one that does not is
// refused at load (the German text stays), so formatting the message never fails later.
struct PlaceholderCase
{
    const char* Translation; // for rserrrecordchecksum, German "Record-Prüfsumme üngültig (Zeile %d)"
    bool Taken;
};

void PrintTo(const PlaceholderCase& c, std::ostream* out)
{
    *out << '"' << c.Translation << '"';
}

class TranslationPlaceholders : public CatalogueTest, public ::testing::WithParamInterface<PlaceholderCase>
{
};

TEST_P(TranslationPlaceholders, MustMatchTheGermanText)
{
    const PlaceholderCase& c = GetParam();
    const std::string german = i18n::Text(msg::rserrrecordchecksum);
    i18n::InstallTranslation(
        {{"tools.rserrrecordchecksum", c.Translation}, {"i18n.rsidle", "Nothing to do!"}});
    EXPECT_EQ(i18n::Text(msg::rserrrecordchecksum), c.Taken ? std::string(c.Translation) : german);
    EXPECT_EQ(i18n::Text(msg::rsidle), "Nothing to do!") << "the other texts are taken";
    EXPECT_EQ(i18n::RefusedTranslations(),
              c.Taken ? std::vector<std::string>{} : std::vector<std::string>{"tools.rserrrecordchecksum"});
    EXPECT_NO_THROW(Format(msg::rserrrecordchecksum, {7}));
}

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
    EXPECT_EQ(i18n::RefusedTranslations(),
              (std::vector<std::string>{"i18n.rsinfosignature", "tools.rserrrecordchecksum"}));
    i18n::RemoveTranslation();
    EXPECT_TRUE(i18n::RefusedTranslations().empty());
}

} // namespace
} // namespace quarzel
