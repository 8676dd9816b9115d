/*
 * Checks that Format fills patterns given as literals or as catalogue messages, throws on
 * arguments that do not fit, and picks up the translation installed at the moment of the call.
 */
#include "i18n/catalogue.h"
#include "i18n/format.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quarzel
{
namespace
{

struct FormatCase
{
    const char* format;
    // Does not own its elements: they live as long as the braced cases array below, so use a case
    // in place and do not copy it out of the test.
    std::initializer_list<FormatArg> args;
    const char* expected;
};

TEST(FormatTest, FillsEveryDirectiveOfThePattern)
{
    // Hex digits come out in upper case, and the precision is a minimum: 0x1a40 under %.6x is
    // padded to 001A40, while the seven digits of 0x1234567 are not cut. 99.6 under %.0f is
    // rounded to 100.
    const FormatCase cases[] = {
        {"%s", {"abc"}, "abc"},
        {"%d", {-42}, "-42"},
        {"$%.6x", {0x1a40}, "$001A40"},
        {"0x%.2x", {0xab}, "0xAB"},
        {"0x%.2x", {5}, "0x05"},
        {"%.6x", {0x1234567}, "1234567"},
        {"%.0f%%", {50.0}, "50%"},
        {"%.0f", {99.6}, "100"},
        {"100%%", {}, "100%"},
        {"%d <> %d (Zeile %d)", {4, 6, 3}, "4 <> 6 (Zeile 3)"},
        {"%s-%s", {"", "x"}, "-x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format(c.format, c.args), c.expected) << c.format;
}

TEST(FormatTest, RejectsArgumentsThatDoNotFit)
{
    EXPECT_THROW(Format("%d", {"x"}), std::invalid_argument);
    EXPECT_THROW(Format("%s %s", {"x"}), std::invalid_argument);
    EXPECT_THROW(Format("%q", {1}), std::invalid_argument);
}

TEST(FormatTest, FormatsCatalogueMessagesAtTheMomentOfUse)
{
    EXPECT_EQ(Format(msg::rsuploadinfoprogress, {"16kiB", "32kiB", 50.0}),
              "Programmiere 16kiB von 32kiB Flash (50%)...");
    EXPECT_EQ(Format(msg::rsuploadlogprogress, {0x1A40}), "Programmieren: (Adresse 0x001A40)");
    EXPECT_EQ(Format(msg::rserrrecordinvalid, {4, 7}),
              "Ungültiger oder nicht unterstützter Record-Typ \"$04\" (Zeile 7)");
    // There is no fixture here, so the translation must be removed by hand, or later tests would
    // read it.
    i18n::InstallTranslation({{"i18n.rsinfosignature", "Signature: %s"}});
    EXPECT_EQ(Format(msg::rsinfosignature, {"1E 95 0F"}), "Signature: 1E 95 0F");
    i18n::RemoveTranslation();
    EXPECT_EQ(Format(msg::rsinfosignature, {"1E 95 0F"}), "Chip-Signatur: 1E 95 0F");
}

} // namespace
} // namespace quarzel
