// The list's row records, their owner and the sort comparison.
#include "browser/models/listmodel.h"
#include "browser/models/listobjectinfo.h"
#include "browserfixture_helper.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <vector>

using browsertest::RowNames;
using namespace browser;

namespace {

// Makes a PC record for the tests, since the constructor takes just the kind and the flags and the
// texts have to be filled in one by one. Texts left out are set to empty strings. The tests below
// pass 0x21 for a file row and 0x11 for a folder row.
ListObjectInfo record(uint32_t flags, const std::string &name, const std::string &size = "",
                      const std::string &type = "", const std::string &modified = "")
{
    ListObjectInfo info(ListObjectInfo::kPcKind, flags);
    info.m_Text[ListObjectInfo::kName] = name;
    info.m_Text[ListObjectInfo::kSize] = size;
    info.m_Text[ListObjectInfo::kType] = type;
    info.m_Text[ListObjectInfo::kModified] = modified;
    return info;
}

} // namespace

TEST(ListRecords, SerialsCopiesAndOwnership)
{
    // A record built without arguments has every flag bit set, so a test for a single flag
    // succeeds on it. Code that reads flags has to fill the record first.
    ListObjectInfo defaults;
    EXPECT_EQ(defaults.m_Kind, ListObjectInfo::kOtherKind);
    EXPECT_EQ(defaults.m_Flags, 0xFFFFFFFFu);
    ListObjectInfo source(7, 0x21);
    source.m_Text[0] = "a";
    // The serial belongs to the object and not to its content: a copy gets a new one, and CopyFrom
    // takes over the flags but leaves the target's serial as it was. Looking a row up by serial
    // would be ambiguous if copies shared it.
    ListObjectInfo copy(source);
    EXPECT_NE(copy.m_Serial, source.m_Serial);
    EXPECT_EQ(copy.m_Text[0], "a");
    const int32_t serial = defaults.m_Serial;
    defaults.CopyFrom(source);
    EXPECT_EQ(defaults.m_Serial, serial);
    EXPECT_EQ(defaults.m_Flags, 0x21u);

    ListObjectInfoManager manager;
    // Add stores a copy and returns a pointer to that copy, so the caller's record may change or
    // go away afterwards.
    ListObjectInfo *owned = manager.Add(source);
    EXPECT_NE(owned, &source);
    EXPECT_EQ(owned->m_Kind, ListObjectInfo::kOtherKind); // 7 is no kind of its own
    EXPECT_EQ(manager.Add(ListObjectInfo(ListObjectInfo::kInstrumentKind, 0x42))->m_Kind,
              ListObjectInfo::kInstrumentKind);
    EXPECT_EQ(manager.GetCount(), 2u);
    manager.RemoveAll();
    EXPECT_EQ(manager.GetCount(), 0u);
}

TEST(ListRecords, EachListOwnsItsRecords)
{
    CListModel first;
    CListModel second;
    first.AddRow(record(0x21, "a.txt"), 30, {"a.txt", "", "", "", "", ""});
    second.AddRow(record(0x21, "b.txt"), 30, {"b.txt", "", "", "", "", ""});
    // Both lists are alive and filled while one is cleared. If they shared one record store,
    // clearing the first would also empty the second or break its lookup by serial.
    first.ClearList();
    EXPECT_EQ(first.RecordCount(), 0u);
    ASSERT_EQ(second.GetCount(), 1);
    EXPECT_EQ(second.RecordCount(), 1u);
    EXPECT_EQ(second.Record(0).m_Text[0], "b.txt");
    EXPECT_EQ(second.FindRow(second.Record(0).m_Serial), 0);
}

TEST(ListRecords, AppendedSliceKeepsTheRowsBeforeAndArrivesAsOneInsertion)
{
    CListModel model;
    model.AddRow(record(0x21, "a.txt"), 30, {"a.txt", "", "", "", "", ""});
    // The spies are made after the first row was added, so the counts below cover the slice alone.
    QSignalSpy inserted(&model, &CListModel::rowsInserted);
    QSignalSpy reset(&model, &CListModel::modelReset);
    model.BeginAppend();
    model.AddRow(record(0x21, "b.txt"), 30, {"b.txt", "", "", "", "", ""});
    model.AddRow(record(0x21, "c.txt"), 30, {"c.txt", "", "", "", "", ""});
    // Views learn of the slice only at its end.
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_TRUE(inserted.isEmpty());
    model.EndAppend();
    // The arguments of rowsInserted are the parent, the first row and the last row. With one row
    // in place and two appended, the range is 1 to 2.
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 1);
    EXPECT_EQ(inserted[0][2].toInt(), 2);
    // A reset would make attached views drop their selection and current item, so growing the list
    // has to go through an insertion.
    EXPECT_TRUE(reset.isEmpty());
    EXPECT_EQ(RowNames(model), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(model.RecordCount(), 3u);

    // An empty slice changes nothing; a clear in the middle of a slice drops it too.
    model.BeginAppend();
    model.EndAppend();
    model.BeginAppend();
    model.AddRow(record(0x21, "d.txt"), 30, {"d.txt", "", "", "", "", ""});
    model.ClearList();
    model.EndAppend();
    // The count is still 1 from the first slice. Neither the empty slice nor the one cleared
    // halfway may announce rows, and the pending record of d.txt must be gone as well.
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.RecordCount(), 0u);
}

TEST(ListCompare, RulesPerColumn)
{
    struct Case {
        const char *what;
        ListObjectInfo a, b;
        int column;
        int ascending, descending; // sign of the result
    };
    // Where the rules differ from a plain text comparison: "9KB" sorts before "10KB" because 9 is
    // less than 10, although the character 9 comes after 1. Equal sizes give 0 even though the
    // names x and y differ, so the name does not break ties. The dates run from year to minute,
    // which makes character order the same as time order.
    const Case cases[] = {
        {"folder before file", record(0x11, "zz"), record(0x21, "aa"), 0, -1, 1},
        {"names without case", record(0x21, "apple"), record(0x21, "Banana"), 0, -1, 1},
        {"same name other case", record(0x21, "ABC"), record(0x21, "abc"), 0, 0, 0},
        {"non-ASCII without case", record(0x21, "\xc3\xa4pfel"), record(0x21, "\xc3\x84PFEL"), 0, 0, 0},
        {"sizes as numbers", record(0x21, "x", "9KB"), record(0x21, "y", "10KB"), 1, -1, 1},
        {"equal sizes", record(0x21, "x", "10KB"), record(0x21, "y", "10KB"), 1, 0, 0},
        {"no digits is 0", record(0x21, "x", "KB"), record(0x21, "y", "1KB"), 1, -1, 1},
        {"folders by name on size", record(0x11, "b", "99"), record(0x11, "a", "1"), 1, 1, -1},
        {"type text", record(0x21, "x", "", "Excel"), record(0x21, "y", "", "wave"), 2, -1, 1},
        {"modified by characters", record(0x21, "x", "", "", "2023-12-31 23:59"),
         record(0x21, "y", "", "", "2024-01-01 00:00"), 3, -1, 1},
        {"folder first in any column", record(0x11, "f"), record(0x21, "a"), 3, -1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Callers may rely on the sign alone, so the size of the result is reduced to -1, 0 or 1
        // before comparing. In each case the descending sign is the ascending one reversed, also
        // for a folder against a file.
        auto sign = [](int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); };
        EXPECT_EQ(sign(CListModel::CompareItems(c.a, c.b, c.column, true)), c.ascending);
        EXPECT_EQ(sign(CListModel::CompareItems(c.a, c.b, c.column, false)), c.descending);
    }
}

TEST(ListCompare, SortKeepsFoldersTogetherBothWays)
{
    CListModel model;
    // Files and folders are mixed, and so is the case: by plain bytes "Zeta" would come before
    // "alpha", and the test would notice.
    for (const auto &[flags, name] : std::vector<std::pair<uint32_t, std::string>>{
             {0x21, "b.txt"}, {0x11, "Zeta"}, {0x21, "A.txt"}, {0x11, "alpha"}, {0x21, "c.txt"}})
        model.AddRow(record(flags, name), 30, {name, "", "", "", "", ""});
    model.SortRows(0, true);
    EXPECT_EQ(RowNames(model), (std::vector<std::string>{"alpha", "Zeta", "A.txt", "b.txt", "c.txt"}));
    // Descending is the full mirror of ascending, so the folders move to the end as one block and
    // do not stay on top.
    model.SortRows(0, false);
    EXPECT_EQ(RowNames(model), (std::vector<std::string>{"c.txt", "b.txt", "A.txt", "Zeta", "alpha"}));
    // Column texts follow their records.
    for (int row = 0; row < model.GetCount(); ++row)
        EXPECT_EQ(model.Record(row).m_Text[0], model.Text(row, 0));
}

TEST(ListColumns, SetsWidthsAndAlignment)
{
    EXPECT_STREQ(CListModel::ColumnTitle(CListModel::PcColumns, 5), "Version");
    EXPECT_STREQ(CListModel::ColumnTitle(CListModel::MemoryColumns, 3), "Free");
    EXPECT_STREQ(CListModel::ColumnTitle(CListModel::InstrumentColumns, 2), "Status");
    EXPECT_EQ(CListModel::ColumnWidth(CListModel::InstrumentColumns, 1), 0);
    CListModel model;
    for (CListModel::ColumnSet set : {CListModel::PcColumns, CListModel::MemoryColumns, CListModel::InstrumentColumns}) {
        model.SetColumns(set);
        for (int column = 0; column < CListModel::kColumnCount; ++column) {
            // The header answers for the set chosen last, so SetColumns has to run before the
            // alignment is read.
            const auto alignment = model.headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>();
            // Right alignment and a width of 50 go together in all three sets. Changing a column's
            // width to or from 50 therefore means changing its alignment too.
            EXPECT_EQ((alignment & Qt::AlignRight) != 0, CListModel::ColumnWidth(set, column) == 50)
                << set << " " << column;
        }
    }
}

TEST(ListColumns, RowsShowTheirRecordOrTheirOwnTexts)
{
    // Fills each displayed text and also kDrivePath, which belongs to no column. It must survive
    // in the record without turning up in the row.
    auto full = [](const std::string &name, const std::string &version) {
        ListObjectInfo info = record(0x21, name, "2KB", "Wave file", "2024-01-02 10:00");
        info.m_Text[ListObjectInfo::kAttributes] = " R";
        info.m_Text[ListObjectInfo::kVersion] = version;
        info.m_Text[ListObjectInfo::kDrivePath] = "/not/shown";
        return info;
    };
    struct Case {
        const char *what;
        ListObjectInfo source;
        bool own; // added with the texts below, else taking the record's
        CListModel::Columns shown;
    };
    const Case cases[] = {
        {"record texts", full("b.wav", "V 1.2"), false, {"b.wav", "2KB", "Wave file", "2024-01-02 10:00", " R", "V 1.2"}},
        {"texts of its own", record(0x11, "c"), true, {"c", " ", "File Folder", "2023-05-06 07:08", " ", ""}},
        {"own texts equal to the record's", full("a.wav", ""), true,
         {"a.wav", "2KB", "Wave file", "2024-01-02 10:00", " R", ""}},
    };
    CListModel model;
    for (const Case &c : cases) {
        // Works on a copy because the record may be moved into the model, while check() later
        // compares the model with c.source.
        ListObjectInfo source = c.source;
        if (c.own)
            model.AddRow(source, 30, c.shown);
        else
            model.AddRow(std::move(source), 30);
    }
    // Looks each row up by its record's name because sorting moves the rows; the three names
    // differ, so the match is unique. A failed ASSERT leaves just this lambda, not the test.
    auto check = [&](const char *when) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + when);
            int row = 0;
            while (row < model.GetCount() && model.Record(row).m_Text[ListObjectInfo::kName] != c.shown[0])
                ++row;
            ASSERT_LT(row, model.GetCount());
            // The record keeps its texts even where the row shows others, as for "c", whose size
            // is empty in the record but a blank in the row.
            EXPECT_EQ(model.Record(row).m_Text, c.source.m_Text);
            for (int column = 0; column < CListModel::kColumnCount; ++column) {
                EXPECT_EQ(model.Text(row, column), c.shown[column]) << column;
                EXPECT_EQ(model.data(model.index(row, column)).toString().toStdString(), c.shown[column]) << column;
            }
        }
    };
    check("as added");
    model.SortRows(0, false);
    check("sorted");

    // A text set on a row is its own until it equals the record's again.
    const int row = 0;
    // After the descending sort, row 0 is b.wav, the row that was added without texts of its own.
    // The calls below are thus its first change away from the record.
    const std::string name = model.Text(row, 0);
    model.SetText(row, 0, "renamed.wav");
    model.SetText(row, 5, "V 9");
    EXPECT_EQ(model.Text(row, 0), "renamed.wav");
    EXPECT_EQ(model.Text(row, 5), "V 9");
    EXPECT_EQ(model.Record(row).m_Text[ListObjectInfo::kName], name);
    // Going back to the record's name must not disturb column 5, which still differs from the
    // record's "V 1.2".
    model.SetText(row, 0, name);
    EXPECT_EQ(model.Text(row, 0), name);
    EXPECT_EQ(model.Text(row, 5), "V 9");
}
