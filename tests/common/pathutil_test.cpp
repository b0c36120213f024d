/*
 * Pins down the path and time helpers with tables of inputs and exact results, odd ones included,
 * so that a change in an edge case shows up. The path functions are run side by side on the same
 * inputs, because they differ in whether they look at the whole path or at its last name. The
 * token functions shorten the string they are given, so those checks depend on the order of the
 * calls. The time tests cover formatting, a moment before 1970 and day numbers converted in both
 * directions.
 */
#include "common/pathutil.h"
#include "common/timeutil.h"

#include <gtest/gtest.h>

#include <string>

using namespace common;

namespace {

TEST(PathUtil, CutsPathsAtTheLastSeparatorOrDot)
{
    struct Case {
        std::string path, fileName, fileNamePart, extension, baseName, stripped, parent;
    };
    // GetExtension and StripExtension cut at the last dot of the whole path, even in a folder
    // name: "a.b/c" gives "b/c" and "a". GetBaseName takes what lies between that dot and the
    // separator before it, so "/a.b/c" gives "a" and "m.vbf" gives nothing. Without a separator
    // GetFileNamePart is empty too, while GetParentFolder returns the path unchanged.
    const Case cases[] = {
        {"/data/m.01.vbf", "m.01.vbf", "m.01.vbf", "vbf", "m.01", "/data/m.01", "/data"},
        {"m.vbf", "m.vbf", "", "vbf", "", "m", "m.vbf"},
        {"a.b/c", "c", "c", "b/c", "", "a", "a.b"},
        {"abc.", "abc.", "", "", "", "abc", "abc."},
        {"/a.b/c", "c", "c", "b/c", "a", "/a", "/a.b"},
        {"/data/", "", "", "", "", "/data/", "/data"},
        {"", "", "", "", "", "", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(GetFileName(c.path), c.fileName) << c.path;
        EXPECT_EQ(GetFileNamePart(c.path), c.fileNamePart) << c.path;
        EXPECT_EQ(GetExtension(c.path), c.extension) << c.path;
        EXPECT_EQ(GetBaseName(c.path), c.baseName) << c.path;
        EXPECT_EQ(StripExtension(c.path), c.stripped) << c.path;
        EXPECT_EQ(GetParentFolder(c.path), c.parent) << c.path;
    }
}

TEST(PathUtil, NameExtensionIsTheLastNamesOwn)
{
    // Dots in folder names do not count here: "a.b/c" has no extension, where GetExtension returns
    // "b/c". Upper and lower case are kept.
    const std::pair<const char *, const char *> cases[] = {
        {"/home/jane.doe/New Folder", ""}, {"/home/jane.doe/m.01.vbf", "vbf"}, {"a.b/c", ""},
        {"m.VBF", "VBF"},                  {"/data/abc.", ""},                 {"/x.y/", ""},
    };
    for (const auto &[path, extension] : cases)
        EXPECT_EQ(NameExtension(path), extension) << path;
}

TEST(PathUtil, JoinsFolderAndNameWithOneSeparator)
{
    struct Case {
        std::string folder, name, joined;
    };
    // A separator is added unless the folder is empty or already ends in one. An empty name still
    // gets it: "/data" becomes "/data/".
    const Case cases[] = {
        {"/data", "m.vbf", "/data/m.vbf"}, {"/data/", "m.vbf", "/data/m.vbf"}, {"/", "m.vbf", "/m.vbf"},
        {"", "m.vbf", "m.vbf"},            {"/data", "", "/data/"},            {"a/b", "c/d", "a/b/c/d"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(JoinPath(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
}

TEST(PathUtil, FileClassUsesFourLowerCasedCharacters)
{
    struct Case {
        const char *ext;
        FileClass fileClass;
    };
    // "XLSXZ" is cut to "xlsx" and counts as Excel, but "vbfx" has just four characters, stays
    // whole and does not match "vbf".
    const Case cases[] = {{"VBF", FileClassVbf},  {"xlsx", FileClassExcel}, {"XLSXZ", FileClassExcel},
                          {"vb", FileClassOther}, {"", FileClassOther},     {"ini", FileClassText},
                          {"Txt", FileClassText}, {"par", FileClassPar},    {"prn", FileClassPrn},
                          {"sdf", FileClassSdf},  {"xlsm", FileClassExcel}, {"vpf", FileClassVpf},
                          {"vdf", FileClassVdf},  {"wav", FileClassWav},    {"vbfx", FileClassOther}};
    for (const Case &c : cases)
        EXPECT_EQ(GetFileClass(c.ext), c.fileClass) << c.ext;
}

TEST(PathUtil, CopyToBufferNeverWritesBeyondTheSize)
{
    // The size includes the terminating null: with 4, three characters and the null are written, 3
    // is returned and buffer[4] keeps its x.
    char buffer[6] = "xxxxx";
    EXPECT_EQ(CopyToBuffer(buffer, "abcdefgh", 4), 3);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(buffer[4], 'x');
    EXPECT_EQ(CopyToBuffer(buffer, "ab", 6), 2);
    EXPECT_STREQ(buffer, "ab");
    // With size 0 not even a terminator is written, so the earlier "ab" stays.
    EXPECT_EQ(CopyToBuffer(buffer, "ab", 0), 0);
    EXPECT_STREQ(buffer, "ab");
}

TEST(PathUtil, NextAndLastToken)
{
    // NextToken takes the token and its delimiter off the front of text. Leading blanks are
    // skipped when a token is read, so the rest is still " b" after the first call.
    std::string text = "  a, b";
    EXPECT_EQ(NextToken(text, ","), "a");
    EXPECT_EQ(text, " b");
    EXPECT_EQ(NextToken(text, ","), "b");
    EXPECT_EQ(text, "");

    // Each character of the second argument is a delimiter by itself: = ends "x" and ; ends "1".
    text = "x=1;";
    EXPECT_EQ(NextToken(text, "=;"), "x");
    EXPECT_EQ(NextToken(text, "=;"), "1");
    EXPECT_EQ(text, "");

    text = "\t key \t";
    EXPECT_EQ(NextToken(text, ","), "key \t"); // trailing blanks stay

    // LastToken works from the right: it returns what follows the last delimiter and leaves what
    // stood before it.
    text = "c:\\x\\y";
    EXPECT_EQ(LastToken(text, "\\"), "y");
    EXPECT_EQ(text, "c:\\x");

    text = "/home/u/m.vbf  ";
    EXPECT_EQ(LastToken(text, "/"), "m.vbf"); // trailing blanks of the text go
    EXPECT_EQ(text, "/home/u");
}

TEST(TimeUtil, FormatsInstrumentTimesWithoutTimeZone)
{
    struct Case {
        int seconds;
        const char *text;
    };
    // Zero and negative values are printed as plain numbers, while 1 is already a date. Seconds
    // are dropped, not rounded.
    const Case cases[] = {
        {0, "0"},
        {-5, "-5"},
        {24 * 3600, "1970-01-02 00:00"},
        {1, "1970-01-01 00:00"},
        {951782400, "2000-02-29 00:00"},
        {1700000000, "2023-11-14 22:13"},
        {2147483647, "2038-01-19 03:14"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatInstrumentTime(c.seconds), c.text) << c.seconds;

    int y, mo, d, h, mi, s;
    // The split must round down to the day before: plain C++ division of -1 by 86400 gives day 0
    // and a negative time.
    SplitUnixSeconds(-1, y, mo, d, h, mi, s);
    EXPECT_EQ((std::to_string(y) + "-" + std::to_string(mo) + "-" + std::to_string(d) + " " +
               std::to_string(h) + ":" + std::to_string(mi) + ":" + std::to_string(s)),
              "1969-12-31 23:59:59");
}

TEST(TimeUtil, JulianDayRoundTrips)
{
    // The arguments are month, day, year.
    EXPECT_EQ(JulianDayFromDate(1, 1, 1970), 2440588);
    EXPECT_EQ(JulianDayFromDate(3, 1, 1600), 2305508);
    // A step of 37 days is longer than a month, so consecutive samples fall in different months.
    for (long jd = 2305000; jd < 2500000; jd += 37) {
        int16_t m, d, y;
        DateFromJulianDay(jd, m, d, y);
        ASSERT_GE(m, 1);
        ASSERT_LE(m, 12);
        ASSERT_GE(d, 1);
        ASSERT_LE(d, 31);
        ASSERT_EQ(JulianDayFromDate(m, d, y), jd) << y << "-" << m << "-" << d;
    }
    int16_t m, d, y;
    DateFromJulianDay(JulianDayFromDate(2, 29, 2024), m, d, y);
    EXPECT_EQ(m, 2);
    EXPECT_EQ(d, 29);
    EXPECT_EQ(y, 2024);
}

} // namespace
