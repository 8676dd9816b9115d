// Names from a settings file, cleaned as the window always showed them (the Qt comparison is in
// tests/main/file_name_cleaning_qt_test.cpp).
#include "application/file_name_cleaning.h"

#include <gtest/gtest.h>

#include <string>

namespace quarzel::test
{
namespace
{

// Path is what CleanPath must give for In, Name what CleanFileName must give. In the cases below
// they differ only where blanks stand at the ends or a byte is not valid UTF-8.
struct CleanCase
{
    const char* In;
    const char* Path;
    const char* Name;
};

class FileNameCleaning : public ::testing::TestWithParam<CleanCase>
{
};

TEST_P(FileNameCleaning, ResolvesDotsAndSeparators)
{
    EXPECT_EQ(CleanPath(GetParam().In), GetParam().Path);
    EXPECT_EQ(CleanFileName(GetParam().In), GetParam().Name);
}

// In "a//b/../c/" the doubled separator collapses, ".." cancels b and the last separator goes,
// leaving "a/c". A ".." with nothing before it to cancel stays, also directly after the root. A
// path that cancels out becomes ".", but an empty one stays empty. The no-break space is a literal
// of its own because the f of "fw.hex" would otherwise be read as part of the hex escape.
INSTANTIATE_TEST_SUITE_P(Cases, FileNameCleaning,
                         ::testing::Values(CleanCase{"", "", ""}, CleanCase{"app.hex", "app.hex", "app.hex"},
                                           CleanCase{"a//b/../c/", "a/c", "a/c"}, CleanCase{"./", ".", "."},
                                           CleanCase{"foo/..", ".", "."},
                                           CleanCase{"../../x", "../../x", "../../x"},
                                           CleanCase{"/..", "/..", "/.."}, CleanCase{"/a/./b/..", "/a", "/a"},
                                           CleanCase{"//", "/", "/"},
                                           CleanCase{" fw.hex ", " fw.hex ", "fw.hex"},
                                           // Unicode's blanks: no-break space, ideographic space.
                                           CleanCase{"\xc2\xa0"
                                                     "fw.hex\xe3\x80\x80",
                                                     "\xc2\xa0"
                                                     "fw.hex\xe3\x80\x80",
                                                     "fw.hex"},
                                           CleanCase{" \t ", " \t ", ""},
                                           // A Latin-1 "Ä" is no UTF-8.
                                           CleanCase{"\xc4.hex", "\xc4.hex", "\xef\xbf\xbd.hex"}));

} // namespace
} // namespace quarzel::test
