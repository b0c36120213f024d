// Sorting a block of lines of a text file in place.

#include "convert/textfilesorter.h"
#include "support/temptree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace convert;

using vexhaul::test::TempTree;

namespace {

// One sort run. The sorted block is half-open, from index headerLines up to but not including
// endLine: 2 and 5 sort the lines with indexes 2, 3 and 4.
struct SortCase {
    const char *name;
    const char *content;
    char delimiter;
    int headerLines;
    int endLine; ///< -1: the line count
    int column;
    bool ascending;
    const char *expected;
};

void PrintTo(const SortCase &c, std::ostream *os)
{
    *os << c.name;
}

class SortedFile : public testing::TestWithParam<SortCase> {};

// Sorts a fresh copy of the content and compares raw bytes, so a changed line break fails as well
// as a wrong order.
TEST_P(SortedFile, HoldsExpectedBytes)
{
    const SortCase &c = GetParam();
    TempTree tree;
    const std::string path = tree.write("sheet.txt", c.content);
    CTextFileSorter sorter(path, c.delimiter);
    // The line count includes the empty line after a final break: three terminated lines count as
    // 4. That line sorts first by its empty key but adds no bytes to the result.
    ASSERT_TRUE(
        sorter.Sort(c.headerLines, c.endLine < 0 ? sorter.GetLineCount() : c.endLine, c.column, c.ascending));
    EXPECT_EQ(TempTree::read(path), c.expected);
    // The listing proves that a successful sort leaves no temporary file beside the sheet.
    EXPECT_EQ(tree.list(""), std::vector<std::string>{"sheet.txt"});
}

// Descending order is the exact reverse of ascending order, ties included: the lines k;1, k;2, k;4
// come out as k;4, k;2, k;1. In the comma case column 1 of "b,9;x" is 9, not x, which is why the
// two lines swap. Byte 0xC3 is 195 and sorts after 'z' (122); as a signed char it would be -61 and
// sort first.
const SortCase kSortCases[] = {
    {"HeadingsStayDataSortedOneFinalLineBreak",
     "Date\tL\r\nyy\tdB\r\n2024-05\t3\r\n2023-12\t1\r\n2024-01\t2\r\n", '\t', 2, 5, 0, true,
     "Date\tL\r\nyy\tdB\r\n2023-12\t1\r\n2024-01\t2\r\n2024-05\t3\r\n"},
    {"WholeFileIncludingEmptyLastLine", "b\r\nc\r\na\r\n", '\t', 0, -1, 0, true, "a\r\nb\r\nc\r\n"},
    {"Descending", "b\r\nc\r\na\r\n", '\t', 0, 3, 0, false, "c\r\nb\r\na\r\n"},
    {"EqualKeysKeepFileOrderAscending", "k;1\r\nk;2\r\nj;3\r\nk;4\r\n", ';', 0, 4, 0, true,
     "j;3\r\nk;1\r\nk;2\r\nk;4\r\n"},
    {"EqualKeysReversedDescending", "k;1\r\nk;2\r\nj;3\r\nk;4\r\n", ';', 0, 4, 0, false,
     "k;4\r\nk;2\r\nk;1\r\nj;3\r\n"},
    {"KeysCompareAsText", "9\r\n10\r\n100\r\n", ';', 0, 3, 0, true, "10\r\n100\r\n9\r\n"},
    {"EmptyKeySortsFirst", "x;b\r\ny;\r\nz;a\r\n", ';', 0, 3, 1, true, "y;\r\nz;a\r\nx;b\r\n"},
    {"MissingColumnIsEmptyKey", "x;b\r\ny\r\nz;a\r\n", ';', 0, 3, 1, true, "y\r\nz;a\r\nx;b\r\n"},
    {"BytesCompareUnsigned", "\xc3\xa9t\xc3\xa9\r\nzoo\r\nabc\r\n", ';', 0, 3, 0, true,
     "abc\r\nzoo\r\n\xc3\xa9t\xc3\xa9\r\n"},
    {"QuotedDelimiterStaysInField", "\"b;a\";1\r\n\"a;z\";2\r\n", ';', 0, 2, 1, true,
     "\"b;a\";1\r\n\"a;z\";2\r\n"},
    {"CommaOutsideQuotesStartsAField", "b,9;x\r\na,1;y\r\n", ';', 0, 2, 1, true, "a,1;y\r\nb,9;x\r\n"},
    {"BlockOfOneLineUnchanged", "b\r\na\r\n", ';', 1, 2, 0, true, "b\r\na\r\n"},
    {"EmptyBlockRewritesSameContent", "b\r\na\r\n", ';', 1, 1, 0, true, "b\r\na\r\n"},
    {"LinesBelowBlockStay", "h\r\nb\r\na\r\nfooter\r\n", ';', 1, 3, 0, true, "h\r\na\r\nb\r\nfooter\r\n"},
    {"LastLineWithoutBreakGetsOneWhenMoved", "b\r\nc\r\na", ';', 0, 3, 0, true, "a\r\nb\r\nc\r\n"},
    {"LastLineWithoutBreakStaysLast", "b\nc", ';', 0, 2, 0, true, "b\nc"},
    {"OutOfRangeArgumentsAreClamped", "b\r\na\r\n", ';', -5, 99, 0, true, "a\r\nb\r\n"},
    {"EmptyFile", "", ';', 0, 1, 0, true, ""},
};

// The case name becomes part of the test name, so it must be unique in the table and hold only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, SortedFile, testing::ValuesIn(kSortCases),
                         [](const testing::TestParamInfo<SortCase> &info) {
                             return std::string(info.param.name);
                         });

// Two terminated lines give a count of 3, the last being empty, and an index outside the range
// yields an empty string rather than an error.
TEST(TextFileSorter, IndexesLinesAndKeys)
{
    TempTree tree;
    CTextFileSorter sorter(tree.write("s.txt", "a\t\"x\ty\"\\\r\nb,c\r\n"), '\t');
    EXPECT_EQ(sorter.GetLineCount(), 3);
    EXPECT_EQ(sorter.GetLine(0), "a\t\"x\ty\"\\\r\n");
    EXPECT_EQ(sorter.GetLine(2), "");
    EXPECT_EQ(sorter.GetLine(3), "");
    EXPECT_EQ(sorter.GetLine(-1), "");
    // A delimiter outside quotes turns into a comma, one inside quotes into an escaped comma, and
    // a backslash is doubled. The keys are then split at the plain commas.
    EXPECT_EQ(sorter.ToCommaForm("a\t\"x\ty\"\\"), "a,\"x\\,y\"\\\\");
    EXPECT_EQ(sorter.GetField(0, 0), "a");
    EXPECT_EQ(sorter.GetField(1, 1), "c");
    EXPECT_EQ(sorter.GetField(1, 1000000000), "");
}

TEST(TextFileSorter, ReplacesTheFileByRenameKeepingItsMode)
{
    TempTree tree;
    const std::string path = tree.write("s.txt", "b\r\na\r\n");
    ::chmod(path.c_str(), 0640);
    struct stat before {};
    ::stat(path.c_str(), &before);
    CTextFileSorter sorter(path, ';');
    ASSERT_TRUE(sorter.Sort(0, 2, 0, true));
    struct stat after {};
    ::stat(path.c_str(), &after);
    // The old file still exists while its replacement is being written, so the two cannot share an
    // inode number. Equal numbers would mean the file was overwritten in place.
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_EQ(after.st_mode & 0777, 0640u);
    // The second call asks for descending order. It must fail and leave the ascending result on
    // disk, because the line index describes the file as it was before the first sort.
    EXPECT_FALSE(sorter.Sort(0, 2, 0, false)) << "one sort per object";
    EXPECT_EQ(TempTree::read(path), "a\r\nb\r\n");
}

// A missing file has 0 lines and its sort fails, unlike an existing empty file, whose sort
// succeeds.
TEST(TextFileSorter, MissingFileSortsNothingAndCreatesNothing)
{
    TempTree tree;
    CTextFileSorter sorter(tree.path("none.txt"), ';');
    EXPECT_EQ(sorter.GetLineCount(), 0);
    EXPECT_FALSE(sorter.Sort(0, 1, 0, true));
    EXPECT_TRUE(tree.list("").empty());
}

TEST(TextFileSorter, UnreplaceableFileStaysAsItWas)
{
    // The temporary file cannot be made when the folder is gone; the open file keeps its content.
    TempTree tree;
    const std::string path = tree.write("sub/s.txt", "b\r\na\r\n");
    CTextFileSorter sorter(path, ';');
    const std::string moved = tree.path("moved");
    // Renaming the folder after the constructor ran makes the stored path invalid while the file
    // itself stays readable under the new name, so its content can be checked afterwards.
    ASSERT_EQ(std::rename(tree.path("sub").c_str(), moved.c_str()), 0);
    EXPECT_FALSE(sorter.Sort(0, 2, 0, true));
    EXPECT_EQ(TempTree::read(moved + "/s.txt"), "b\r\na\r\n");
    EXPECT_EQ(tree.list("moved"), std::vector<std::string>{"s.txt"});
}

} // namespace
