// The language of a run: which names are asked for, and which translation is installed.
#include "i18n/catalogue.h"
#include "i18n/catalogue_table.h"
#include "i18n/form_texts.h"
#include "i18n/language_choice.h"
#include "i18n/translation_file.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace quarzel
{
namespace
{

using i18n::LanguageChoice;
using Names = std::vector<std::string>;

struct CandidateCase
{
    const char* what;
    std::string option;
    std::map<std::string, std::string> environment;
    // Comes before LANG when set, as the en-US case shows, but after QUARZEL_LANG.
    std::string systemUi;
    Names expected;
};

class Candidates : public ::testing::TestWithParam<CandidateCase>
{
};

TEST_P(Candidates, FollowTheOrderOfSources)
{
    const CandidateCase& c = GetParam();
    LanguageChoice::Sources sources;
    sources.option = c.option;
    // An unset variable reads as an empty string, so a case leaves out what it does not set. The
    // lambda holds c by reference, which lasts for the whole test.
    sources.environment = [&c](const char* name)
    {
        const auto found = c.environment.find(name);
        return found == c.environment.end() ? std::string() : found->second;
    };
    sources.systemUiLanguage = c.systemUi;
    EXPECT_EQ(LanguageChoice::Candidates(sources), c.expected) << c.what;
}

// A name loses its encoding and modifier, and one with a region is followed by its bare language:
// LANGUAGE fr:en_GB:: with LANG de_AT.UTF-8@euro gives fr, en_GB, en, de_AT, de, the empty list
// entries being skipped. Of LC_ALL, LC_MESSAGES and LANG only the first one set counts, so fr_FR
// in LC_ALL hides the other two. A name with a slash is dropped whole: en/../x does not shrink to
// en.
INSTANTIATE_TEST_SUITE_P(
    Sources, Candidates,
    ::testing::Values(
        CandidateCase{"nothing set", "", {}, "", {}},
        CandidateCase{"LANG with encoding", "", {{"LANG", "en_US.UTF-8"}}, "", {"en_US", "en"}},
        CandidateCase{"LC_ALL before LC_MESSAGES before LANG",
                      "",
                      {{"LC_ALL", "fr_FR.UTF-8"}, {"LC_MESSAGES", "en_GB"}, {"LANG", "de_DE"}},
                      "",
                      {"fr_FR", "fr"}},
        CandidateCase{"LC_MESSAGES before LANG",
                      "",
                      {{"LC_MESSAGES", "en_GB"}, {"LANG", "de_DE"}},
                      "",
                      {"en_GB", "en"}},
        CandidateCase{"LANGUAGE list first, then the locale",
                      "",
                      {{"LANGUAGE", "fr:en_GB::"}, {"LANG", "de_AT.UTF-8@euro"}},
                      "",
                      {"fr", "en_GB", "en", "de_AT", "de"}},
        CandidateCase{"C locale switches LANGUAGE off", "", {{"LANGUAGE", "en"}, {"LC_ALL", "C"}}, "", {}},
        CandidateCase{"C.UTF-8 is the C locale too", "", {{"LANGUAGE", "en"}, {"LANG", "C.UTF-8"}}, "", {}},
        CandidateCase{"QUARZEL_LANG overrides the system",
                      "",
                      {{"QUARZEL_LANG", "en"}, {"LANG", "de_DE.UTF-8"}},
                      "de_DE",
                      {"en"}},
        CandidateCase{"--lang overrides QUARZEL_LANG", "de", {{"QUARZEL_LANG", "en"}}, "", {"de"}},
        CandidateCase{"Windows UI language with a dash", "", {{"LANG", "de_DE"}}, "en-US", {"en_US", "en"}},
        CandidateCase{"a path is no language name", "", {{"QUARZEL_LANG", "../../etc/x"}}, "", {}},
        CandidateCase{"a slash is no language name", "", {{"LANG", "en/../x"}}, "", {}}));

class Install : public ::testing::Test
{
  protected:
    Install()
    {
        std::filesystem::create_directory(folder.Path() / "a");
        std::filesystem::create_directory(folder.Path() / "b");
    }
    // Message texts and form texts are two separate stores that outlive the test; a translation
    // file can fill both, so both are cleared.
    ~Install() override
    {
        i18n::RemoveTranslation();
        i18n::RemoveFormTexts();
    }
    Names Folders() const { return {folder.File("a"), folder.File("b")}; }

    test::TempDir folder;
};

TEST_F(Install, FirstCandidateWithAFileWinsAndPartialFilesKeepGerman)
{
    // Each row tries one rule: a full name, a bare name that is completed to i18n.rsprogress, a
    // name the catalogue does not have, a form text whose outer blanks must stay, and a line
    // without a tab. The last one must not spoil the rows before it.
    folder.Write("b/quarzel_en.tsv", "# English\n"
                                     "i18n.rsidle\tNothing to do!\n"
                                     "rsprogress\tProgress\n"
                                     "i18n.rsnosuchname\tignored\n"
                                     "TMainWindow.gpbStatus.Caption\t State \n"
                                     "broken line without tab\n");
    EXPECT_EQ(LanguageChoice::Install({"fr_FR", "fr", "en_GB", "en"}, Folders()), "en");
    EXPECT_EQ(i18n::Text(msg::rsidle), "Nothing to do!");
    EXPECT_EQ(i18n::Text(msg::rsprogress), "Progress");
    EXPECT_EQ(i18n::Text(msg::rsexiting), "Das Programm wird jetzt beendet.");
    // Ends the test on null, since the next line follows the pointer.
    ASSERT_NE(i18n::FormText("TMainWindow.gpbStatus.Caption"), nullptr);
    EXPECT_EQ(*i18n::FormText("TMainWindow.gpbStatus.Caption"), " State ");
    EXPECT_EQ(i18n::FormText("TMainWindow.gpbInfo.Caption"), nullptr);
}

TEST_F(Install, BesideTheProgramBeforeTheInstalledFolder)
{
    folder.Write("a/quarzel_en.tsv", "rsidle\tbeside\n");
    folder.Write("b/quarzel_en.tsv", "rsidle\tinstalled\n");
    // Both files would give the same return value, so only the text tells which folder was read.
    EXPECT_EQ(LanguageChoice::Install({"en"}, Folders()), "en");
    EXPECT_EQ(i18n::Text(msg::rsidle), "beside");
}

TEST_F(Install, GermanWhenNothingAskedForHasATranslation)
{
    folder.Write("a/quarzel_en.tsv", "rsidle\tNothing to do!\nTMainWindow.x.Caption\ty\n");
    // English goes in first, so that the German texts below can only come from its removal and not
    // from the starting state.
    ASSERT_EQ(LanguageChoice::Install({"en"}, Folders()), "en");
    // German stops the search: a later English candidate does not win over it.
    EXPECT_EQ(LanguageChoice::Install({"de_CH", "de", "en"}, Folders()), "de");
    EXPECT_EQ(i18n::Text(msg::rsidle), "Nichts zu tun!");
    EXPECT_EQ(i18n::FormText("TMainWindow.x.Caption"), nullptr);
    // One round asks for a language without a file, the other for none at all. English is
    // installed anew in each, so each has something to remove.
    for (const Names& candidates : {Names{"fr"}, Names{}})
    {
        ASSERT_EQ(LanguageChoice::Install({"en"}, Folders()), "en");
        EXPECT_EQ(LanguageChoice::Install(candidates, Folders()), "de");
        EXPECT_EQ(i18n::Text(msg::rsidle), "Nichts zu tun!");
    }
    // An empty file is no translation; missing folders change nothing.
    folder.Write("a/quarzel_fr.tsv", "# nothing yet\n");
    // The French file exists but holds no entry, so the search goes on to en, found in the second
    // folder of the list.
    EXPECT_EQ(LanguageChoice::Install({"fr", "en"}, {folder.File("none"), folder.File("a")}), "en");
}

TEST(TranslationFile, EscapesAndUnqualifiedNames)
{
    // The input starts with a UTF-8 byte order mark and its first line ends in CRLF; neither may
    // end up in a name or text. The written escapes for CR, LF and backslash become the characters
    // themselves. The literal's \xBF ends at the r, which is no hex digit; a name starting with a
    // to f would be swallowed by it.
    const auto table = ParseTranslationText("\xEF\xBB\xBFrsidle\ta\\r\\nb\\\\c\r\nprotocol.x\ty\n");
    EXPECT_EQ(table.at("i18n.rsidle"), "a\r\nb\\c");
    EXPECT_EQ(table.at("protocol.x"), "y");
}

// Placeholders in order ("%s", "%.6x", "%%"): a translation must take the same arguments.
std::vector<std::string> Directives(const std::string& text)
{
    std::vector<std::string> out;
    for (std::size_t i = text.find('%'); i != std::string::npos; i = text.find('%', i))
    {
        // Skips flags, width and precision to reach the conversion letter. In "0x%.2x)" the
        // percent sign is at 2 and end stops at 5, so the piece is "%.2x" and the search goes on
        // at 6. For %% the second sign is the letter, so it does not open a placeholder of its
        // own.
        std::size_t end = i + 1;
        while (end < text.size() && std::string("-.0123456789").find(text[end]) != std::string::npos)
            ++end;
        out.push_back(text.substr(i, end - i + 1));
        i = end + 1;
    }
    return out;
}

// Texts added to the catalogue later must come with their English text.
TEST(EnglishTranslation, HasEveryCatalogueTextWithTheSamePlaceholdersAndBlanks)
{
    const char* root = std::getenv("QUARZEL_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    const auto english = ReadTranslationFile(std::string(root) + "/translations/quarzel_en.tsv");
    ASSERT_FALSE(english.empty());
    for (const auto& entry : i18n::DefaultCatalogue())
    {
        const auto found = english.find(entry.name);
        if (found == english.end())
        {
            ADD_FAILURE() << "no English text for " << entry.name;
            continue;
        }
        const std::string german = entry.text;
        const std::string& text = found->second;
        EXPECT_FALSE(text.empty()) << entry.name;
        // Stricter than loading: an English text with an additional %% fails here, although
        // InstallTranslation would take it.
        EXPECT_EQ(Directives(text), Directives(german)) << entry.name << ": " << text;
        EXPECT_EQ(text.front() == ' ', german.front() == ' ') << entry.name;
        EXPECT_EQ(text.back() == ' ', german.back() == ' ') << entry.name;
    }
    // The other direction: finds rows whose message was renamed or misspelt, for which Text gives
    // an empty string. Form texts are left out because they are not kept in the catalogue.
    for (const auto& [name, text] : english)
        if (name.rfind(i18n::FormPrefix, 0) != 0)
        {
            EXPECT_FALSE(i18n::Text(name).empty()) << "not in the catalogue: " << name;
        }
}

} // namespace
} // namespace quarzel
