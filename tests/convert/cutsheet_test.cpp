// A sheet longer than a worksheet of an .xlsx workbook is named as cut (how many rows of how
// many) in the message, the last result and the result, never listed as whole; text sheets
// hold every row. An .xlsx workbook stages only the rows a worksheet holds.

#include "common/appservices.h"
#include "common/listtext.h"
#include "convert/workbook/genericworkbook.h"
#include "platform/excel/excel.h"
#include "platform/ui/ui.h"
#include "support/scopedenv.h"
#include "support/scopedprompter.h"
#include "support/temptree.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace convert;

using common::App;
using vexhaul::test::ScopedEnv;
using vexhaul::test::TempTree;

namespace {

constexpr int kRows = 1048576 + 2;

/// Writes sheet "Long" of kRows rows and sheet "Short" of three into a workbook of @p kind.
std::string writeLongBook(const TempTree &tree, int kind)
{
    CGenericWorkBook book;
    book.Create(kind);
    book.m_Folder = tree.root();
    book.m_BaseName = "long";
    book.InsertSheets(1, 2);
    book.SetSheetName(1, "Long");
    book.SetSheetName(2, "Short");
    book.SelectSheet(1);
    book.SetNumberFormat("0");
    for (int r = 1; r <= kRows; ++r)
        book.SetCellNumber(r, 1, r % 100);
    book.SelectSheet(2);
    for (int r = 1; r <= 3; ++r)
        book.SetCellText(r, 1, "s");
    const std::string result = book.Save(tree.path("long_all" + book.GetFileExtension()), 4);
    book.Clear();
    return result;
}

long long linesOf(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    long long n = 0;
    std::string line;
    while (std::getline(in, line))
        ++n;
    return n;
}

} // namespace

TEST(CutSheet, NamedAsCutInMessageAndResultWhileTextSheetsKeepEveryRow)
{
    TempTree tree;
    const vexhaul::test::ScopedPrompter prompter;
    App().m_Excel = excel::CreateApplication();
    App().m_LastResult = "OK";

    const std::string workbook = writeLongBook(tree, WorkBookExcel);
    const std::string expected = "These sheets of the workbook \"" + tree.path("long_all.xlsx") +
                                 "\" are cut at the limits of a worksheet (1048576 rows, 16384 columns); a "
                                 "conversion to text sheets keeps every row:\nLong: 1048576 of 1048578 rows";
    EXPECT_EQ(prompter->texts(), std::vector<std::string>{expected});
    EXPECT_EQ(App().m_LastResult, expected);
    CMultiArray result(workbook);
    ASSERT_EQ(result.GetCount(), 6) << workbook;
    CMultiArray sheets = result[5];
    ASSERT_EQ(sheets.GetCount(), 2) << workbook;
    EXPECT_EQ(UnescapeListText(sheets.GetAt(0).GetValue()),
              tree.path("long_Long.csv") + " (cut: 1048576 of 1048578 rows)");
    EXPECT_EQ(UnescapeListText(sheets.GetAt(1).GetValue()), tree.path("long_Short.csv"));
    EXPECT_TRUE(std::ifstream(tree.path("long_all.xlsx")).good());

    // The same sheets as text: every row, and nothing to say.
    App().m_LastResult = "OK";
    const std::string text = writeLongBook(tree, WorkBookText);
    EXPECT_EQ(prompter->texts().size(), 1u);
    EXPECT_EQ(App().m_LastResult, "OK");
    EXPECT_EQ(text.find("cut"), std::string::npos) << text;
    EXPECT_EQ(linesOf(tree.path("long_Long.txt")), kRows);

    App().m_Excel.reset();
}

TEST(CutSheet, WorkbookStagesOnlyTheRowsAWorksheetHolds)
{
    TempTree tree;
    ScopedEnv tmpdir("TMPDIR", tree.mkdir("tmp"));
    const vexhaul::test::ScopedPrompter prompter;
    App().m_Excel = excel::CreateApplication();

    constexpr int kLongRows = 1048576 + 20000;
    CGenericWorkBook book;
    book.Create(WorkBookExcel);
    book.m_Folder = tree.root();
    book.m_BaseName = "long";
    book.InsertSheets(1, 1);
    book.SetSheetName(1, "Long");
    book.SelectSheet(1);
    book.SetNumberFormat("0");
    for (int r = 1; r <= kLongRows; ++r) {
        book.SetCellNumber(r, 1, r % 100);
        book.SetCellText(r, 2, "t");
    }
    book.CloseSheets();
    // The staged sheet holds the rows the worksheet takes, not one more.
    const std::vector<std::string> staged = TempTree::files(tree.path("tmp"));
    ASSERT_EQ(staged.size(), 1u);
    const std::string stagedPath = tree.path("tmp") + "/" + staged[0];
    EXPECT_EQ(linesOf(stagedPath), 1048576);
    // Its last line is row 1048576.
    std::ifstream in(stagedPath, std::ios::binary);
    in.seekg(-8, std::ios::end);
    std::string tail(8, '\0');
    in.read(tail.data(), 8);
    EXPECT_EQ(tail, "\r\n76;t\r\n");

    const std::string result = book.Save(tree.path("long_all.xlsx"), 4);
    book.Clear();
    ASSERT_EQ(prompter->texts().size(), 1u);
    EXPECT_NE(prompter->texts()[0].find("Long: 1048576 of 1068576 rows"), std::string::npos)
        << prompter->texts()[0];
    EXPECT_NE(result.find("(cut: 1048576 of 1068576 rows)"), std::string::npos) << result;
    EXPECT_TRUE(std::ifstream(tree.path("long_all.xlsx")).good());

    App().m_Excel.reset();
}
