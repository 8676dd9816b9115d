/*
 * Checks two text conversions: byte counts into short size texts, and typed hex keys into raw
 * bytes. Each test runs a table of cases and names the failing input in its message.
 */
#include "tools/text_conversions.h"

#include "i18n/exception.h"

#include <gtest/gtest.h>

namespace quarzel
{
namespace
{

TEST(FormatByteCount, BytesBelowOneKibElseRoundedHalfEven)
{
    // Halves go to the even neighbour: 1536 is 1.5 and gives 2, 2560 is 2.5 and also gives 2, 3584
    // is 3.5 and gives 4. Negative counts stay in bytes, and large ones stay in kiB.
    const struct
    {
        std::int32_t count;
        const char* text;
    } cases[] = {
        {0, "0 Byte"},          {812, "812 Byte"},
        {1023, "1023 Byte"},    {1024, "1kiB"},
        {1535, "1kiB"},         {1536, "2kiB"},
        {2560, "2kiB"},         {3584, "4kiB"},
        {1862, "2kiB"},         {262143, "256kiB"},
        {262144, "256kiB"},     {-5, "-5 Byte"},
        {10485760, "10240kiB"}, {2147483647, "2097152kiB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatByteCount(c.count, true), c.text) << c.count;
    // With false the unit is left out, but the count is still scaled.
    EXPECT_EQ(FormatByteCount(0, false), "0");
    EXPECT_EQ(FormatByteCount(2560, false), "2");
}

// Dollar signs and white space both separate items, and empty items vanish. Quotes may enclose an
// item, and leading zeros do not count against its length.
TEST(HexKeyToText, SplitsAndConvertsItems)
{
    const struct
    {
        const char* key;
        // A std::string, because a zero byte would end a C string.
        std::string bytes;
    } cases[] = {
        {"$48$69", "Hi"},
        {"48$69", "Hi"},
        {"48 69", "Hi"},
        {"$48 $69", "Hi"},
        {"  48 \t $ 69  ", "Hi"},
        {"$4$1", std::string("\x04\x01", 2)},
        {"", ""},
        {"$", ""},
        {"   ", ""},
        {"$$", ""},
        {"48$", "H"},
        {"48$$69", "Hi"},
        {"FF", "\xFF"},
        {"ff", "\xFF"},
        {"00", std::string(1, '\0')},
        {"0000000041", "A"},
        {"\"41\" \"42\"", "AB"},
        {"\"41\"$\"42\"", "AB"},
        {"\"41\"", "A"},
        {"\"\" 41", "A"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HexKeyToText(c.key), c.bytes) << c.key;
}

// The message shows the item with a "$" in front, whether or not it was typed. Eight digits are
// still a number and fail on the byte range; "123456789" is no valid number at all. Quotes keep
// blanks and "$" inside one item, a doubled quote stands for one, and an unclosed quote runs to
// the end.
TEST(HexKeyToText, BadItemsRaiseWithTheItem)
{
    const struct
    {
        const char* key;
        const char* message;
    } cases[] = {
        {"100", "\"$100\" überschreitet den Byte-Wertebereich"},
        {"FFFFFFFF", "\"$FFFFFFFF\" überschreitet den Byte-Wertebereich"},
        {"41 100 42", "\"$100\" überschreitet den Byte-Wertebereich"},
        {"4G", "\"$4G\" ist keine gültige Zahl"},
        {"48,69", "\"$48,69\" ist keine gültige Zahl"},
        {"123456789", "\"$123456789\" ist keine gültige Zahl"},
        {"-1", "\"$-1\" ist keine gültige Zahl"},
        {"0x41", "\"$0x41\" ist keine gültige Zahl"},
        {"\"4 8\"", "\"$4 8\" ist keine gültige Zahl"},
        {"\"4$8", "\"$4$8\" ist keine gültige Zahl"},
        {"\"4\"\"8\"", "\"$4\"8\" ist keine gültige Zahl"},
    };
    for (const auto& c : cases)
    {
        try
        {
            (void)HexKeyToText(c.key);
            // Without this line a key that is wrongly accepted would pass unnoticed.
            ADD_FAILURE() << "no exception for " << c.key;
        }
        catch (const Exception& e)
        {
            EXPECT_STREQ(e.what(), c.message) << c.key;
        }
    }
}

} // namespace
} // namespace quarzel
