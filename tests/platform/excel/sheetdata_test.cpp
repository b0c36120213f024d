// The merged cells of a worksheet that had several imports wait for the save in a temporary
// file: they come back in order and whole, overlays still replace cells, and a cell file that
// cannot be written fails the save.

#include "platform/excel/excel.h"
#include "platform/excel/sheetdata_p.h"
#include "support/filesizelimit.h"
#include "support/scopedenv.h"
#include "support/temptree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace excel;
using vexhaul::test::ScopedEnv;
using vexhaul::test::ScopedFileSizeLimit;
using vexhaul::test::TempTree;

namespace {

struct Seen {
    uint32_t row;
    uint16_t column;
    bool isText;
    double value;
    std::string text;
    bool operator==(const Seen &) const = default;
};

std::vector<Seen> cellsOf(const SheetData &data)
{
    std::vector<Seen> seen;
    EXPECT_TRUE(data.ForEachCell([&](const SheetData::Cell &c) {
        seen.push_back({c.row, c.column, c.type == SheetData::Type::Text, c.value, std::string(c.text)});
    }));
    return seen;
}

/// Row r: a number, a text of r % 5000 characters (some far beyond a read chunk's end), a number.
std::vector<Seen> manyCells(uint32_t rows)
{
    std::vector<Seen> cells;
    for (uint32_t r = 1; r <= rows; ++r) {
        cells.push_back({r, 1, false, r * 0.5, ""});
        cells.push_back({r, 2, true, 0.0, std::string(r % 5000, static_cast<char>('a' + r % 26))});
        cells.push_back({r, 4, false, -static_cast<double>(r), ""});
    }
    cells.push_back({rows + 1, 3, true, 0.0, std::string(3 << 20, 'z')});
    return cells;
}

void append(SheetData &data, const std::vector<Seen> &cells)
{
    for (const Seen &c : cells) {
        if (c.isText)
            data.AppendText(c.row, c.column, c.text);
        else
            data.AppendNumber(c.row, c.column, c.value, 3);
    }
}

} // namespace

TEST(SheetCells, ComeBackInOrderFromMemoryAndFromTheFile)
{
    TempTree tree;
    ScopedEnv tmpdir("TMPDIR", tree.root());
    for (const uint32_t rows : {3u, 2000u}) {
        SCOPED_TRACE(rows);
        const std::vector<Seen> cells = manyCells(rows);
        SheetData data;
        append(data, cells);
        EXPECT_EQ(data.Count(), cells.size());
        EXPECT_TRUE(cellsOf(data) == cells);
        // Read twice: reading leaves the cells as they were.
        EXPECT_TRUE(cellsOf(data) == cells);
        EXPECT_EQ(data.Failure(), "");
        EXPECT_EQ(data.ColumnWidths().at(2), 3u << 20);
    }
    // The cell files are gone from the folder as soon as they are made.
    EXPECT_EQ(TempTree::files(tree.root()), std::vector<std::string>{});
}

TEST(SheetCells, OverlayReplacesCellsAtTheSamePlace)
{
    for (const uint32_t rows : {3u, 2000u}) {
        SCOPED_TRACE(rows);
        SheetData data;
        append(data, manyCells(rows));
        SheetData over;
        over.AppendText(2, 1, "two");
        over.AppendNumber(2, 3, 7.0, 1);
        over.AppendText(rows + 5, 1, "after");
        data.Overlay(std::move(over));
        std::vector<Seen> expected = manyCells(rows);
        expected[3] = {2, 1, true, 0.0, "two"};
        expected.insert(expected.begin() + 5, Seen{2, 3, false, 7.0, ""});
        expected.push_back({rows + 5, 1, true, 0.0, "after"});
        EXPECT_TRUE(cellsOf(data) == expected);
    }
}

TEST(SheetCells, CellFileThatCannotBeWrittenFailsTheSave)
{
    TempTree tree;
    const std::string temp = tree.mkdir("tmp");
    ScopedEnv tmpdir("TMPDIR", temp);
    std::string text;
    for (int r = 0; r < 60000; ++r)
        text += "1;2;3;4;5\r\n";
    const std::string csv = tree.write("rows.csv", text);
    tree.write("out.xlsx", "earlier");
    auto book = CreateApplication()->WorkbooksAdd(kTemplateOneSheet);
    auto sheet = book->ActiveSheet();
    // The cells of a worksheet go to the cell file when a second import merges into them.
    auto first = sheet->QueryTablesAdd("TEXT;" + tree.write("tmp/first.csv", "0\r\n"), sheet->Range("A1"));
    first->Refresh();
    {
        // 300,000 cells take about 5 MB in the cell file, beyond the limit.
        ScopedFileSizeLimit limit(1 << 20);
        ASSERT_TRUE(limit.isSet());
        auto table = sheet->QueryTablesAdd("TEXT;" + csv, sheet->Range("A1"));
        table->Put(QueryTableProperty::TextFileSemicolonDelimiter, 1);
        table->Refresh();
    }
    try {
        book->SaveAs(tree.path("out.xlsx"), kAccessExclusive);
        ADD_FAILURE() << "saved a sheet whose cells were lost";
    } catch (const AutomationError &e) {
        EXPECT_EQ(e.code(), ErrorCode::SaveFailed) << e.what();
    }
    EXPECT_EQ(TempTree::read(tree.path("out.xlsx")), "earlier");
    EXPECT_EQ(tree.list(""), (std::vector<std::string>{"out.xlsx", "rows.csv", "tmp"}));
}
