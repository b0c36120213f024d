// The PC folder listing: rows, flags, images and texts of every file kind, project reports,
// header fields, places of "My Computer" and bad input.
#include "browser/models/listmodel.h"
#include "browser/models/pclisting.h"
#include "browser/views/vexrpreview.h"
#include "browserfixture_helper.h"
#include "support/scopedenv.h"
#include "support/temptree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>

using namespace browser;
using vexhaul::test::ScopedEnv;
using vexhaul::test::TempTree;

namespace {

// Every text compares exactly, so the two blanks in "Level  data" matter. The order of the table
// does not, since rows are found by name.
struct ExpectedRow {
    const char *name;
    uint32_t flags;
    int image;
    // An empty string leaves the size unchecked, as for level.vbf. A single blank is a real
    // expectation: it is what a folder row shows.
    const char *size;
    const char *type;
    // Unlike the size, an empty version is compared too, so the row must show none.
    const char *version;
};

/// Rows by name; a name listed twice fails the test.
std::map<std::string, int> rowsByName(const CListModel &model)
{
    // For a repeated name emplace keeps the first row and the check lets the loop go on, so the
    // caller still gets a usable map. The values index this model's rows as they are now.
    std::map<std::string, int> rows;
    for (int row = 0; row < model.GetCount(); ++row)
        EXPECT_TRUE(rows.emplace(model.Text(row, 0), row).second) << model.Text(row, 0);
    return rows;
}

// Root reads files and folders whatever their permission bits say, so expectations that rest on
// chmod 0 hold just for other users.
bool runningAsRoot()
{
    return ::geteuid() == 0;
}

} // namespace

TEST(PcListingFolder, TypesEveryKindOfEntry)
{
    TempTree tree;
    browsertest::WriteMixedFolder(tree, "");
    CListModel model;
    const PcListing listing = ListPcFolder(model, tree.root());
    ASSERT_TRUE(listing.ok) << listing.error;
    // "Project" counts as a folder like "Sub", and the eight files are the remaining rows of the
    // table below. Entries left out of the listing are not counted.
    EXPECT_EQ(listing.folders, 2);
    EXPECT_EQ(listing.files, 8);

    const ExpectedRow expected[] = {
        {"level.vbf", 0x23, 19, "", "Level", ""},
        {"raw407.vbf", 0x23, 16, "1KB", "Level data", "151 ver. 2.60"},
        {"raw412.vbf", 0x23, 17, "1KB", "Level  data", "156 ver. 2.00"},
        {"garbage.vbf", 0x23, 35, "1KB", "unknown file format", ""},
        {"Project", 0x813, 42, " ", "VEX-423 Folder", ""},
        {"Sub", 0x11, 12, " ", "File Folder", ""},
        {"notes.txt", 0x221, 30, "8KB", "Text file / Measurement data", ""},
        {"setup.par", 0x221, 32, "1KB", "Measurement configuration, text", ""},
        {"sheet.xlsx", 0x421, 34, "2KB", "Excel workbook", ""},
        {"sound.wav", 0x21, 35, "1KB", "Wave file", ""},
    };
    std::map<std::string, int> rows = rowsByName(model);
    // Together with the lookup of each expected name, equal sizes prove that no further row was
    // listed.
    ASSERT_EQ(rows.size(), std::size(expected));
    for (const ExpectedRow &want : expected) {
        SCOPED_TRACE(want.name);
        // This has to come before rows[want.name], which would add a missing name with row 0 and
        // compare the wrong row.
        ASSERT_EQ(rows.count(want.name), 1u);
        const int row = rows[want.name];
        const ListObjectInfo &record = model.Record(row);
        EXPECT_EQ(record.m_Flags, want.flags);
        EXPECT_EQ(record.m_Kind, ListObjectInfo::kPcKind);
        EXPECT_EQ(model.Image(row), want.image);
        if (*want.size) {
            EXPECT_EQ(model.Text(row, 1), want.size);
        }
        EXPECT_EQ(model.Text(row, 2), want.type);
        EXPECT_EQ(model.Text(row, 5), want.version);
        // The record holds the same texts as the visible columns: name as column 0, type as column
        // 2, version as column 5.
        EXPECT_EQ(record.m_Text[ListObjectInfo::kName], want.name);
        EXPECT_EQ(record.m_Text[ListObjectInfo::kType], want.type);
        EXPECT_EQ(record.m_Text[ListObjectInfo::kVersion], want.version);
        // The time itself is not pinned, just its length of 16 characters; column 3 must then
        // repeat the record's text.
        EXPECT_EQ(record.m_Text[ListObjectInfo::kModified].size(), 16u);
        EXPECT_EQ(model.Text(row, 3), record.m_Text[ListObjectInfo::kModified]);
    }
    // The leading dot is enough to keep a file out: .hidden.txt is missing although notes.txt
    // shows that .txt files are listed.
    for (const char *unlisted : {"skip.vdf", "other.bin", ".hidden.txt"})
        EXPECT_EQ(rows.count(unlisted), 0u) << unlisted;
}

// Small files of our format are typed from the one read of their head, larger ones through the
// reader opening the file: both give the same rows, and a damaged file is refused either way.
TEST(PcListingFolder, SmallAndLargeMeasurementFilesAreTypedAlike)
{
    TempTree tree;
    browsertest::WriteVex415File(tree.path("probe.vbf"));
    const std::string small = TempTree::read(tree.path("probe.vbf"));
    // An unknown chunk before the closing one, which readers skip: the same file, 100 KB larger.
    const std::size_t end = small.size() - 8;
    // A chunk is a four-byte tag, a four-byte length and the content, so this one adds 8 + 102400
    // bytes.
    std::string padding = "PADX";
    const uint32_t padSize = 100 * 1024;
    // The length is copied as it lies in memory, so it has the byte order of the machine running
    // the test.
    padding.append(reinterpret_cast<const char *>(&padSize), 4);
    padding.append(padSize, '\0');
    // The padding goes in front of the last 8 bytes, so the closing chunk still ends the file.
    const std::string large = small.substr(0, end) + padding + small.substr(end);
    // Both cut files lose just the 8-byte closing chunk, and the tail file has a single byte after
    // it. A file must therefore end exactly with that chunk to be typed as "Level".
    const struct {
        const char *name;
        std::string bytes;
        const char *type;
        int image;
    } cases[] = {
        {"small.vbf", small, "Level", 19},
        {"large.vbf", large, "Level", 19},
        {"smallcut.vbf", small.substr(0, end), "unknown file format", 35},
        {"largecut.vbf", large.substr(0, large.size() - 8), "unknown file format", 35},
        {"smalltail.vbf", small + "x", "unknown file format", 35},
    };
    for (const auto &c : cases)
        tree.write(c.name, c.bytes);
    CListModel model;
    ASSERT_TRUE(ListPcFolder(model, tree.root()).ok);
    std::map<std::string, int> rows = rowsByName(model);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(rows.count(c.name), 1u);
        EXPECT_EQ(model.Text(rows[c.name], 2), c.type);
        EXPECT_EQ(model.Image(rows[c.name]), c.image);
    }
}

TEST(PcListingFolder, SizesAttributesAndBigFiles)
{
    TempTree tree;
    tree.write("empty.txt", "");
    tree.write("k1023.txt", std::string(1023, 'a'));
    tree.write("k1024.txt", std::string(1024, 'a'));
    const std::string readOnly = tree.write("ro.txt", "r");
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    // Sparse: 5 GiB + 1 byte takes no room but must not show the low 32 bits of its size.
    const std::string big = tree.write("big.wav", "");
    // The low 32 bits of this size are 1 GiB + 1, which would show as 1048577KB. The LL suffix
    // matters: 5 << 30 does not fit an int.
    ASSERT_EQ(::truncate(big.c_str(), (5LL << 30) + 1), 0);
    CListModel model;
    ASSERT_TRUE(ListPcFolder(model, tree.root()).ok);
    std::map<std::string, int> rows = rowsByName(model);
    // The size is whole kilobytes plus one, not rounded up: 0 and 1023 bytes give 0 + 1, 1024
    // bytes give 1 + 1, and 5 GiB + 1 byte gives 5242880 + 1.
    const std::pair<const char *, const char *> sizes[] = {
        {"empty.txt", "1KB"}, {"k1023.txt", "1KB"}, {"k1024.txt", "2KB"}, {"big.wav", "5242881KB"}};
    for (const auto &[name, size] : sizes)
        EXPECT_EQ(model.Text(rows.at(name), 1), size) << name;
    // Mode 0444 adds the R after the blank that a writable file shows alone.
    EXPECT_EQ(model.Text(rows.at("ro.txt"), 4), " R");
    EXPECT_EQ(model.Text(rows.at("k1024.txt"), 4), " ");
}

TEST(PcListingProject, ReportRowsOfEveryObjectKind)
{
    TempTree tree;
    browsertest::WriteProjectFile(tree.path("VEX-423.VPF"), false);
    CListModel model;
    ASSERT_TRUE(ListPcFolder(model, tree.root()).ok);
    // Row 0 is the project file itself and its reports follow in the order they are listed, so
    // this test goes by row number and not by name.
    ASSERT_GE(model.GetCount(), 1);
    EXPECT_EQ(model.Text(0, 0), "VEX-423.VPF");
    EXPECT_EQ(model.Record(0).m_Flags, 0x23u);
    EXPECT_EQ(model.Image(0), 20);
    // The text joins three header fields with underscores: "Hall", "East wing" and the number. The
    // number is stored as -1 and printed unsigned, which gives 4294967295.
    EXPECT_EQ(model.Text(0, 2), "Vex-423 directory file: Hall_East wing_4294967295");

    const std::pair<const char *, const char *> reports[] = {
        {"GLOBAL", "Ch1 Global report"},     {"Report_3", "Ch1 Periodic report"},
        {"PROFILE", "Ch1 Profile report"},   {"EVENT_1", "Ch1 Event report"},
        {"EVENT_2", "Ch1 Event report"},     {"Global Event", "Ch1 Global event report"},
        {"WEATHER", "Ch1 Weather report"},   {"FFT_1", "Ch1 FFT report"},
        {"FFT_2", "Ch1 FFT report"},         {"Pure-tone_1", "Ch1 Puretone report"},
    };
    ASSERT_EQ(model.GetCount(), 1 + static_cast<int>(std::size(reports)));
    for (size_t i = 0; i < std::size(reports); ++i) {
        const int row = static_cast<int>(i) + 1;
        SCOPED_TRACE(reports[i].first);
        EXPECT_EQ(model.Text(row, 0), reports[i].first);
        EXPECT_EQ(model.Text(row, 2), reports[i].second);
        // 0xa3 is the 0x23 of the project file's row with 0x80 added.
        EXPECT_EQ(model.Record(row).m_Flags, 0xa3u);
        EXPECT_EQ(model.Image(row), 20);
        EXPECT_EQ(model.Text(row, 1), "");
        // A report has no size of its own and takes its time from the row of the project file.
        EXPECT_EQ(model.Text(row, 3), model.Text(0, 3));
    }
}

TEST(PcListingProject, BuildingAcousticsRoomsAndChannelTwoReports)
{
    TempTree tree;
    // The lower-case file name is recognized like the upper-case one in the other tests.
    browsertest::WriteProjectFile(tree.path("vex-423.vpf"), true);
    CListModel model;
    ASSERT_TRUE(ListPcFolder(model, tree.root()).ok);
    std::vector<std::pair<std::string, std::string>> rows;
    for (int row = 1; row < model.GetCount(); ++row)
        rows.emplace_back(model.Text(row, 0), model.Text(row, 2));
    // "Rating" occurs twice, so rowsByName would fail here; an ordered list of pairs also pins
    // which room each report follows.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Sending room", "Global report"}, {"Rating", "Rating report"},
        {"Receiving room", "Global report"}, {"Reverberation", "Reverberation report"},
        {"BGN", "BGN report"}, {"Rating", "Rating report"},
    };
    EXPECT_EQ(rows, expected);
}

TEST(PcListingProject, DamagedProjectFiles)
{
    TempTree tree;
    tree.mkdir("a");
    // Ends one byte before the end of the header fields: header unreadable, reader refuses.
    browsertest::WriteProjectFile(tree.path("a/VEX-423.VPF"), false);
    // The whole file in "a" is the source of both cut copies and is read again at the end as the
    // good case.
    std::string bytes = TempTree::read(tree.path("a/VEX-423.VPF"));
    // The header fields end at byte 54 + 66 = 120, so 119 bytes miss the last one, while the 200
    // bytes of the next file contain them all.
    tree.write("b/VEX-423.VPF", bytes.substr(0, 54 + 66 - 1));
    // Complete header, cut content: the reader's error shows with the error image.
    tree.write("c/VEX-423.VPF", bytes.substr(0, 200));
    CListModel cut;
    ASSERT_TRUE(ListPcFolder(cut, tree.path("b")).ok);
    // A damaged project keeps its own row, which carries the error, but gets no report rows.
    ASSERT_EQ(cut.GetCount(), 1);
    // rfind with position 0 can match just at the start, so this checks the prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(cut.Text(0, 2).rfind("Error ", 0), 0u) << cut.Text(0, 2);
    EXPECT_EQ(cut.Image(0), 33);
    CListModel damaged;
    ASSERT_TRUE(ListPcFolder(damaged, tree.path("c")).ok);
    ASSERT_EQ(damaged.GetCount(), 1);
    EXPECT_EQ(damaged.Text(0, 2), "Error 104 connecting file interface");
    EXPECT_EQ(damaged.Image(0), 33);

    FILE *file = std::fopen(tree.path("b/VEX-423.VPF").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    FileHeaderInfo info;
    // The result is 0 when the header fields cannot be read in full and 1 when they can; info is
    // looked at after the successful call.
    EXPECT_EQ(ReadFileHeaderInfo(file, info), 0);
    std::fclose(file);
    file = std::fopen(tree.path("a/VEX-423.VPF").c_str(), "rb");
    ASSERT_EQ(ReadFileHeaderInfo(file, info), 1);
    std::fclose(file);
    EXPECT_EQ(info.text14, "Hall");
    EXPECT_EQ(info.text50, "East wing");
    EXPECT_EQ(info.number, -1);
}

// Names that cannot be shown as they are look different from each other and from the names
// their escaped form imitates.
TEST(PcListingBadInput, OddNamesAreShownEscapedAndApart)
{
    // Valid UTF-8 and a plain backslash pass unchanged. Control characters and bytes outside a
    // valid sequence are escaped one by one, so 0xE9 becomes the four characters \xE9, with
    // upper-case digits.
    const struct {
        std::string name;
        const char *shown;
    } cases[] = {
        {"M\xe9sure.vbf", "M\\xE9sure.vbf"},
        {"M\xef\xbf\xbdsure.vbf", "M\xef\xbf\xbdsure.vbf"}, // a real U+FFFD
        {"M\xc3\xa9sure.vbf", "M\xc3\xa9sure.vbf"},         // a real e acute
        {"a\nb.txt", "a\\nb.txt"},
        {"a\tb.txt", "a\\tb.txt"},
        {"a?b.txt", "a?b.txt"},
        {std::string("nul\x01\x7f.txt"), "nul\\x01\\x7F.txt"},
        {"cut\xe2\x82.txt", "cut\\xE2\\x82.txt"},                 // a sequence cut short
        {"long\xc0\xaf.txt", "long\\xC0\\xAF.txt"},               // an overlong "/"
        {"back\\slash.vbf", "back\\slash.vbf"},
    };
    // Collects the shown forms across all cases, so insert fails as soon as two different names
    // look the same.
    std::set<QString> shown;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = DisplayName(c.name);
        EXPECT_EQ(text, QString::fromUtf8(c.shown));
        EXPECT_TRUE(shown.insert(text).second) << "looks like another name";
    }
    // The preview of a row shows its name the same way.
    const ListObjectInfo folder(1, 0x11);
    // The columns hold the raw name, with its stray byte and a real line break; escaping is left
    // to RowText.
    const CListModel::Columns columns{"M\xe9sure\n", "", "", "", "", ""};
    EXPECT_EQ(CVexRPreview::RowText(folder, columns, "/d"), "PC folder\r\nM\\xE9sure\\n\r\n\r\n\r\n\r\n");
}

TEST(PcListingBadInput, OddNamesLinksAndUnreadableEntries)
{
    TempTree tree;
    tree.write("line\nbreak.txt", "x");
    tree.write(std::string("bad\xff\xfe.txt"), "x");
    ASSERT_EQ(::symlink(tree.path("gone.txt").c_str(), tree.path("dangling.txt").c_str()), 0);
    // A link to itself exists as an entry but can never be opened, so its type has to fall back to
    // "unknown file format".
    ASSERT_EQ(::symlink(tree.path("loop.vbf").c_str(), tree.path("loop.vbf").c_str()), 0);
    const std::string locked = tree.write("locked.vbf", "secret");
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    const std::string closed = tree.mkdir("closed");
    // The project file must be written before the folder is locked. Since the listing cannot look
    // inside, the folder is expected with the 0x11 of a plain folder, not the 0x813 of a project
    // folder.
    tree.write("closed/VEX-423.VPF", "x");
    ASSERT_EQ(::chmod(closed.c_str(), 0), 0);

    CListModel model;
    ASSERT_TRUE(ListPcFolder(model, tree.root()).ok);
    std::map<std::string, int> rows = rowsByName(model);
    // The model keeps the bytes of the name as they are on disk; DisplayName makes the escaped
    // form for showing.
    EXPECT_EQ(rows.count("line\nbreak.txt"), 1u);
    EXPECT_EQ(rows.count("bad\xff\xfe.txt"), 1u);
    EXPECT_EQ(rows.count("dangling.txt"), 1u);
    ASSERT_EQ(rows.count("loop.vbf"), 1u);
    EXPECT_EQ(model.Text(rows["loop.vbf"], 2), "unknown file format");
    ASSERT_EQ(rows.count("locked.vbf"), 1u);
    if (!runningAsRoot()) {
        EXPECT_EQ(model.Text(rows["locked.vbf"], 2), "unknown file format");
        EXPECT_EQ(model.Record(rows.at("closed")).m_Flags, 0x11u);
    }
    EXPECT_EQ(DisplayName("line\nbreak.txt"), QStringLiteral("line\\nbreak.txt"));
    EXPECT_EQ(DisplayName("bad\xff\xfe.txt"), QStringLiteral("bad\\xFF\\xFE.txt"));

    // A folder that cannot be read gives ok == false, an error text and an empty model, so a
    // caller can tell it from an empty folder.
    CListModel none;
    const PcListing refused = ListPcFolder(none, tree.path("missing"));
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.error.empty());
    EXPECT_EQ(none.GetCount(), 0);
    if (!runningAsRoot()) {
        EXPECT_FALSE(ListPcFolder(none, closed).ok);
        EXPECT_EQ(none.GetCount(), 0);
    }
    ::chmod(closed.c_str(), 0755);
}

TEST(PcListingDrives, DrivemapSelectsPlacesByPosition)
{
    // Characters of the map count from 0: character 1 switches the root folder and character 2 the
    // home folder, and "1" selects the place.
    const std::vector<PcDrive> all = PcDrives("0111111111111111111111111110");
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front().path, "/");
    EXPECT_EQ(all.front().label, "File System");
    // How many places there are depends on the machine, so just the upper limit is checked.
    EXPECT_LE(all.size(), 26u);
    EXPECT_TRUE(PcDrives("0000000000000000000000000000").empty());
    const std::vector<PcDrive> withoutRoot = PcDrives("0011111111111111111111111110");
    // Switching off character 1 alone must drop exactly the root folder and leave the other
    // places.
    EXPECT_EQ(withoutRoot.size(), all.size() - 1);
    for (const PcDrive &drive : withoutRoot)
        EXPECT_NE(drive.path, "/");
    EXPECT_TRUE(PcDrives("").empty());

    CListModel model;
    ListPcDrives(model, all);
    ASSERT_EQ(model.GetCount(), static_cast<int>(all.size()));
    // Rows follow the order of the vector, so row 0 is the root folder; 0x8 is the flag value of a
    // place.
    EXPECT_EQ(model.Record(0).m_Flags, 0x8u);
    EXPECT_EQ(model.Text(0, 0), all.front().label);
}

// The home folder is a place of "My Computer" of its own, right after the root folder, whether
// or not something is mounted there; a home that is no folder gives no place.
TEST(PcListingDrives, TheHomeFolderIsAlwaysListedAsHome)
{
    TempTree tree;
    const std::string home = tree.mkdir("jane.doe");
    {
        // The variable is set just for this block, and PcDrives is called inside it so that it
        // sees the changed HOME.
        ScopedEnv env("HOME", home);
        const std::vector<PcDrive> all = PcDrives("0111111111111111111111111110");
        ASSERT_GE(all.size(), 2u);
        EXPECT_EQ(all[1].path, home);
        EXPECT_EQ(all[1].label, "Home");
        // Exactly one match means the home folder is not listed a second time under another label.
        EXPECT_EQ(std::count_if(all.begin(), all.end(), [&home](const PcDrive &d) { return d.path == home; }), 1);
        // Its own position in the drive map: B.
        const std::vector<PcDrive> homeOnly = PcDrives("0010000000000000000000000000");
        ASSERT_EQ(homeOnly.size(), 1u);
        EXPECT_EQ(homeOnly[0].label, "Home");
    }
    // The path was never created. The home place is then left out instead of being listed with a
    // path that leads nowhere.
    ScopedEnv missing("HOME", tree.path("gone"));
    for (const PcDrive &drive : PcDrives("0111111111111111111111111110"))
        EXPECT_NE(drive.label, "Home") << drive.path;
}
