/*
 * Checks the answers that Catalogue gives from an INDEX.DDT file, and the reading of its records
 * by DDTFile. sample() builds a file of six records, which a test writes into a TempTree and then
 * queries by path; RecordingLog catches what the catalogue logs on the way. CatalogueQueries runs
 * the intact file in two format versions, and DamagedCatalogue runs a table of files with wrong
 * counts, missing ends or unreadable headers.
 */
#include "ddtwriter_helper.h"
#include "support/scopedprompter.h"
#include "support/temptree.h"
#include "tyrserver/catalogue.h"

#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tyrserver;
using vexhaul::test::DDTEntry;
using vexhaul::test::DDTWriter;
using vexhaul::test::TempTree;

namespace {

// Keeps the logged texts in memory. A replace drops the earlier lines and leaves its text as one
// element, even when it contains line breaks, so lines.back() is the latest text after either
// call.
class RecordingLog : public CatalogueLog {
public:
    void append(const std::string &line) override { lines.push_back(line); }
    void replace(const std::string &text) override { lines.assign(1, text); }
    std::vector<std::string> lines;
};


// Catalogue used by most cases: two groups, one with a comma, a record with flag 0, an invalid
// record and a long title that fills its field.
DDTWriter sample(DDTVersion version)
{
    // The tests rely on this order and these values: M0001 and M0002 share a group and title, and
    // M0006 stands last, so that cutting the end of the file loses just its title.
    DDTWriter w(version);
    w.add(DDTEntry("M0001", "Traffic", "Night", 3, 1024));
    w.add(DDTEntry("M0002", "Traffic", "Night", 4, 2048));
    tyrserver::DDTRecord incomplete = DDTEntry("M0003", "Site,A", "Day{1}", 1);
    incomplete.flag = 0;
    w.add(incomplete);
    w.add(DDTEntry("M0004", "Site,A", "Morning", 2));
    tyrserver::DDTRecord invalid = DDTEntry("M0005", "Ghost", "Gone", 9);
    // A record with status 0 still counts among the file's records, but the queries treat it as
    // absent.
    invalid.status = 0;
    w.add(invalid);
    w.add(DDTEntry("M0006", "Traffic", std::string(42, 'T'), 5));
    return w;
}

// Writes the sample in the version under test before each case. log is declared before cat because
// members are built in that order and cat is constructed from it.
class CatalogueQueries : public ::testing::TestWithParam<DDTVersion> {
protected:
    void SetUp() override { path = tree.write("INDEX.DDT", sample(GetParam()).bytes()); }
    TempTree tree;
    std::string path;
    RecordingLog log;
    Catalogue cat{log};
    DeletedList deleted;
};

} // namespace

TEST_P(CatalogueQueries, GroupsAreDistinctCompleteAndEscaped)
{
    // The first braces hold the column name. Traffic has three valid records but is listed once,
    // groups come in order of first appearance, and Ghost is missing because its only record is
    // invalid.
    EXPECT_EQ(cat.GroupList(path), "{name},{Traffic},{Site\\,A}");
    EXPECT_EQ(log.lines.back(), "{name},{Traffic},{Site\\,A}");
}

TEST_P(CatalogueQueries, TitlesIgnoreTheFlagAndTakeAnUnescapedGroup)
{
    // The group goes in as plain text, while the titles come out escaped. Day{1} belongs to the
    // record with flag 0 and is listed all the same.
    EXPECT_EQ(cat.TitleList(path, "Site,A"), "{name},{Day\\{1\\}},{Morning}");
    EXPECT_EQ(cat.TitleList(path, "Traffic"), "{name},{Night},{" + std::string(42, 'T') + "}");
    EXPECT_EQ(cat.TitleList(path, "Ghost"), "{name}");
}

TEST_P(CatalogueQueries, IndexRowsNameIndexAndDateAndLeaveOutDeleted)
{
    EXPECT_EQ(cat.IndexList(path, "Traffic", "Night", deleted),
              "{name,size},{3_2010-06-04_13.37.05,1024},{4_2010-06-04_13.37.05,2048}");
    // M0002 is the record with index 4, so its row goes and the one with index 3 stays.
    deleted.add("M0002");
    EXPECT_EQ(cat.IndexList(path, "Traffic", "Night", deleted), "{name,size},{3_2010-06-04_13.37.05,1024}");
    // A deleted name that merely contains another one hides nothing else.
    deleted.add("M00011");
    // M00011 begins with M0001, the name behind row 3, so matching by substring would lose that
    // row.
    EXPECT_EQ(cat.IndexList(path, "Traffic", "Night", deleted), "{name,size},{3_2010-06-04_13.37.05,1024}");
    // Deleted measurements are still found by the reverse lookups.
    EXPECT_EQ(cat.MeasName(path, "M0002"), "{name},{Traffic_Night_4_2010-06-04_13.37}");
    EXPECT_EQ(cat.CrypticalName(path, "Traffic", "Night", "4", "2010-06-04_13.37.05"), "M0002");
}

TEST_P(CatalogueQueries, CrypticalNameMatchesIndexAndDateWithSeconds)
{
    EXPECT_EQ(cat.CrypticalName(path, "Traffic", "Night", "3", "2010-06-04_13.37.05"), "M0001");
    // Text after the leading number of the index does not prevent the match.
    EXPECT_EQ(cat.CrypticalName(path, "Traffic", "Night", "3_2010", "2010-06-04_13.37.05"), "M0001");
    // The date has to include the seconds, although MeasName gives it without them.
    EXPECT_EQ(cat.CrypticalName(path, "Traffic", "Night", "3", "2010-06-04_13.37"), "");
    EXPECT_EQ(cat.CrypticalName(path, "Ghost", "Gone", "9", "2010-06-04_13.37.05"), "");
    // A lookup that finds nothing logs its empty answer too.
    EXPECT_EQ(log.lines.back(), "");
}

TEST_P(CatalogueQueries, GroupTitleIndexDateNeedsACompleteEntry)
{
    // Filled beforehand, so that a value the call leaves untouched would show.
    std::string g = "x", t = "x", i = "x", d = "x";
    EXPECT_EQ(cat.GroupTitleIndexDate(path, "M0001", g, t, i, d), 0);
    EXPECT_EQ(g + "|" + t + "|" + i + "|" + d, "Traffic|Night|3|2010-06-04_13.37");
    EXPECT_EQ(log.lines, std::vector<std::string>{"Traffic_Night_3_2010-06-04_13.37"});

    EXPECT_EQ(cat.GroupTitleIndexDate(path, "M0003", g, t, i, d), -1);
    // The strings still held the values of M0001, so this shows that a failed call clears them.
    // M0003 fails because its flag is 0.
    EXPECT_EQ(g + t + i + d, "");
    EXPECT_EQ(cat.MeasSize(path, "M0002"), 2048u);
    EXPECT_EQ(cat.MeasSize(path, "M0005"), 0u);
}

// Both versions have to give the same answers to every query above.
INSTANTIATE_TEST_SUITE_P(Versions, CatalogueQueries, ::testing::Values(DDTVersion::E3, DDTVersion::V0ddt));

TEST(DDTFileRead, RecordSizeFollowsTheVersion)
{
    TempTree tree;
    DDTFile file;
    ASSERT_EQ(file.Open(tree.write("e3", sample(DDTVersion::E3).bytes())), DDTFile::Status::Ok);
    EXPECT_EQ(file.version(), DDTVersion::E3);
    EXPECT_EQ(file.records().size(), 6u);
    EXPECT_EQ(file.records()[0].extension[0], 0);
    // The same object is opened again: six records afterwards, not twelve, show that the second
    // file replaces the first.
    ASSERT_EQ(file.Open(tree.write("0ddt", sample(DDTVersion::V0ddt).bytes())), DDTFile::Status::Ok);
    EXPECT_EQ(file.version(), DDTVersion::V0ddt);
    EXPECT_EQ(file.records().size(), 6u);
    // The sixth title comes out right only if the size of the five records before it is right.
    EXPECT_EQ(file.records()[5].title, std::string(42, 'T'));
    // The extension reads as zero in the E3 file and as 0xA0 here, which tells the two record
    // layouts apart.
    EXPECT_EQ(file.records()[0].extension[0], 0xA0);
}

// One damaged file with the answers expected from it.
struct DamageCase {
    const char *name;
    std::string bytes;
    DDTFile::Status status;
    size_t records;     // whole records the file still gives
    const char *groups; // GroupList's answer
    const char *titles; // TitleList(Traffic)
    const char *rows;   // IndexList(Traffic, Night)
    const char *m0006;  // MeasName(M0006): in the last record
};

// GoogleTest finds this overload by the argument's type and prints the case name in place of the
// raw bytes of the struct.
void PrintTo(const DamageCase &c, std::ostream *os)
{
    *os << c.name;
}

class DamagedCatalogue : public ::testing::TestWithParam<DamageCase> {};

// A damaged catalogue answers from the records that can be read, and says it is damaged.
TEST_P(DamagedCatalogue, AnswersFromItsReadableRecordsAndLogsTheDamage)
{
    const DamageCase &c = GetParam();
    // Installed before the first query, so that the boxes can be counted at the end.
    const vexhaul::test::ScopedPrompter boxes;

    TempTree tree;
    std::string path = tree.write("INDEX.DDT", c.bytes);
    DDTFile file;
    EXPECT_EQ(file.Open(path), c.status);
    EXPECT_EQ(file.records().size(), c.records);

    RecordingLog log;
    Catalogue cat(log);
    DeletedList deleted;
    const std::string invalid =
        "Invalid file: " + path + "\nQuit program and restart instrument\nto regenerate the file";
    EXPECT_EQ(cat.GroupList(path), c.groups);
    // The notice may stand anywhere in the log, but the answer itself has to be the last line.
    EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), invalid), log.lines.end());
    EXPECT_EQ(log.lines.back(), c.groups);
    EXPECT_EQ(cat.TitleList(path, "Traffic"), c.titles);
    EXPECT_EQ(cat.IndexList(path, "Traffic", "Night", deleted), c.rows);
    // The cases leave 0, 5 or 6 records, so M0001 and M0002 are both there as soon as there is
    // one.
    const bool first = c.records > 0;
    EXPECT_EQ(cat.CrypticalName(path, "Traffic", "Night", "3", "2010-06-04_13.37.05"), first ? "M0001" : "");
    EXPECT_EQ(cat.MeasName(path, "M0006"), c.m0006);
    std::string g, t, i, d;
    EXPECT_EQ(cat.GroupTitleIndexDate(path, "M0001", g, t, i, d), first ? 0 : -1);
    EXPECT_EQ(g, first ? "Traffic" : "");
    EXPECT_EQ(cat.MeasSize(path, "M0002"), first ? 2048u : 0u);
    // Only an unknown version is worth a box, and a headless prompter shows none.
    size_t expectedBoxes = c.status == DDTFile::Status::UnknownVersion ? 7u : 0u;
    // Seven catalogue queries ran above, and for an unknown version each brings up a box; opening
    // the file directly brings up none.
    EXPECT_EQ(boxes->shown().size(), expectedBoxes);
}

namespace {
// Shortens a copy of the bytes. drop must not exceed their number, as the unsigned subtraction
// would wrap around.
std::string cut(std::string bytes, size_t drop)
{
    bytes.resize(bytes.size() - drop);
    return bytes;
}

// Answers shared by the cases that keep the records concerned. The groups hold for five records as
// well as six, because the lost M0006 belongs to Traffic, which has others.
const char *const kAllGroups = "{name},{Traffic},{Site\\,A}";
const char *const kAllTitles = "{name},{Night},{TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT}";
const char *const kRows = "{name,size},{3_2010-06-04_13.37.05,1024},{4_2010-06-04_13.37.05,2048}";
const char *const kM0006 = "{name},{Traffic_TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT_5_2010-06-04_13.37}";
} // namespace

// The number of records follows from the file's length, not from the claimed count: claims of
// 0xFFFFFFFF and 2 both still give six. Cutting 10 bytes, or just 1, spoils the last record and
// leaves five, and truncation is the status reported even when the count is wrong too. The short
// header is given with its length because it contains zero bytes, at which a plain C string would
// end. An unknown version yields no records.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedCatalogue,
    ::testing::Values(
        DamageCase{"CountTooHigh", sample(DDTVersion::E3).claimCount(0xFFFFFFFF).bytes(), DDTFile::Status::WrongCount,
                   6, kAllGroups, kAllTitles, kRows, kM0006},
        DamageCase{"CountTooLow", sample(DDTVersion::V0ddt).claimCount(2).bytes(), DDTFile::Status::WrongCount, 6,
                   kAllGroups, kAllTitles, kRows, kM0006},
        DamageCase{"TruncatedRecord", cut(sample(DDTVersion::E3).bytes(), 10), DDTFile::Status::Truncated, 5,
                   kAllGroups, "{name},{Night}", kRows, "{name}"},
        DamageCase{"TruncatedAndCountTooLow", cut(sample(DDTVersion::V0ddt).claimCount(1).bytes(), 1),
                   DDTFile::Status::Truncated, 5, kAllGroups, "{name},{Night}", kRows, "{name}"},
        DamageCase{"ShortHeader", std::string("\xE3\x01\x00\x00\x00", 5), DDTFile::Status::ShortHeader, 0,
                   "{name}", "{name}", "{name,size}", "{name}"},
        DamageCase{"Empty", std::string(), DDTFile::Status::ShortHeader, 0, "{name}", "{name}", "{name,size}",
                   "{name}"},
        DamageCase{"UnknownVersion", sample(DDTVersion::Unknown).bytes(), DDTFile::Status::UnknownVersion, 0,
                   "{name}", "{name}", "{name,size}", "{name}"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CatalogueMissing, AnswersCouldNotOpenOrNoIndex)
{
    RecordingLog log;
    Catalogue cat(log);
    EXPECT_EQ(cat.GroupList("/nonexistent/INDEX.DDT"), "Could not open /nonexistent/INDEX.DDT");
    EXPECT_EQ(log.lines, std::vector<std::string>{"Could not open /nonexistent/INDEX.DDT"});
    // Cleared so that the check below sees only what TitleList logs: it returns the same message
    // as GroupList but writes nothing to the log.
    log.lines.clear();
    EXPECT_EQ(cat.TitleList("/nonexistent/INDEX.DDT", "g"), "Could not open /nonexistent/INDEX.DDT");
    EXPECT_TRUE(log.lines.empty());
    // An empty path is answered with an error list in brace text, not with the "Could not open"
    // message.
    EXPECT_EQ(cat.GroupList(""), "{error},{No INDEX.DDT}");
}
