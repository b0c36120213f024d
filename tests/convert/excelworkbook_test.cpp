// Excel workbooks: the spreadsheet operations the writer makes, in order, with their failures,
// and the finished .xlsx read back by an independent reader.

#include "common/appservices.h"
#include "common/listtext.h"
#include "convert/workbook/genericworkbook.h"
#include "exceldouble.h"
#include "platform/excel/xlsxread.h"
#include "platform/ui/ui.h"
#include "support/filesizelimit.h"
#include "support/scopedenv.h"
#include "support/temptree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace convert;

using common::App;
using vexhaul::test::ExcelRecord;
using vexhaul::test::readXlsx;
using vexhaul::test::RecordingApplication;
using vexhaul::test::TempTree;

namespace {

// Gives each test its own folder, a scripted prompter that collects the messages, and no
// spreadsheet application at the start. A test that calls useDouble checks the recorded
// operations; one that doesn't gets a real .xlsx file to read back.
class ExcelWorkBook : public testing::Test {
protected:
    void SetUp() override
    {
        auto p = std::make_unique<ui::ScriptedPrompter>();
        // The raw pointer is kept because ownership moves to ui in the next line. It may be used
        // until TearDown puts the previous prompter back.
        prompter = p.get();
        previousPrompter = ui::setPrompter(std::move(p));
        App().m_Excel.reset();
    }
    void TearDown() override
    {
        App().m_Excel.reset();
        ui::setPrompter(std::move(previousPrompter));
        // The number locale and the decimal separator are process-wide, so both are put back here,
        // or a test with a decimal comma would change the numbers of the tests after it.
        SetUserNumberLocale(std::nullopt);
        excel::SetDecimalSeparatorOverride("");
    }

    /// Installs a recording application of @p version as the program's spreadsheet.
    std::shared_ptr<ExcelRecord> useDouble(const std::string &version)
    {
        // Must run before the book is created, since Create already asks the application for its
        // version. The record is shared with the application and stays readable after m_Excel is
        // reset.
        auto app = std::make_shared<RecordingApplication>(version);
        App().m_Excel = app;
        return app->record;
    }

    /// Creates an Excel workbook with the sheets @p names in tree's root, base name "rec".
    void startBook(CGenericWorkBook &book, const std::vector<std::string> &names)
    {
        // Sheet positions count from 1, so names[0] becomes sheet 1. A name the spreadsheet
        // refuses does not throw here; it comes up at Save.
        book.Create(WorkBookExcel);
        book.m_Folder = tree.root();
        book.m_BaseName = "rec";
        for (std::size_t i = 0; i < names.size(); ++i) {
            book.InsertSheets(static_cast<int>(i) + 1, 1);
            book.SetSheetName(static_cast<int>(i) + 1, names[i]);
        }
    }

    TempTree tree;
    // Not owned; points to the prompter installed by SetUp.
    ui::ScriptedPrompter *prompter = nullptr;
    std::unique_ptr<ui::Prompter> previousPrompter;
};

TEST_F(ExcelWorkBook, WorkbookWithNumbersAndTextsReadsBackTyped)
{
    // A user with a decimal comma, whose spreadsheet reads numbers the same way.
    NumberLocale comma;
    comma.decimalSeparator = ",";
    comma.negativeOrder = 0;
    SetUserNumberLocale(comma);
    excel::SetDecimalSeparatorOverride(",");

    CGenericWorkBook book;
    startBook(book, {"Data", "Setup"});
    EXPECT_EQ(book.GetFileExtension(), ".xlsx");
    book.SelectSheet(1);
    // The format shapes the stored value and not just its display: 54.256 is read back as 54.26.
    book.SetNumberFormat("0.00");
    book.SetCellText(1, 1, "Time");
    book.SetCellText(1, 2, "LAeq");
    book.SetCellText(1, 3, "Note");
    book.SetCellText(2, 1, "2024-01-05 12:00:00");
    book.SetCellNumber(2, 2, 54.256);
    book.SetCellText(2, 3, "a;b");
    book.SetCellText(3, 1, "x y");
    book.SetCellNumber(3, 2, -3.5);
    // This value comes back as the text "-", while -3.5 one row above stays a number.
    book.SetCellNumber(3, 3, -101.0);
    // Text that looks like a formula has to stay text, and must not be calculated on import.
    book.SetCellText(4, 1, "=SUM(A1)");
    // The semicolon separates fields in the sheet file, so this text stays one cell only if the
    // writer quotes it. The tab in the next cell is a separator too.
    book.SetCellText(4, 2, " a;b");
    book.SetCellText(4, 3, "tab\there");
    book.SelectSheet(2);
    book.SetNumberFormat("0");
    book.SetCellText(1, 1, "Count");
    // With the format "0" the fraction is cut off, not rounded: 42.9 is read back as 42.
    book.SetCellNumber(1, 2, 42.9);
    // A file already stands at the target, so the save has to replace it.
    tree.write("rec_Ch1.xlsx", "previous workbook");

    const std::string result = book.Save(tree.path("rec_Ch1.xlsx"), 4);

    const auto x = readXlsx(tree.path("rec_Ch1.xlsx"));
    ASSERT_TRUE(x.ok) << x.error;
    EXPECT_EQ(x.sheetNames, (std::vector<std::string>{"Data", "Setup"}));
    EXPECT_EQ(x.cell("Data", 1, 2), "str:\"LAeq\"");
    EXPECT_EQ(x.cell("Data", 2, 1), "str:\"2024-01-05 12:00:00\"");
    EXPECT_EQ(x.cell("Data", 2, 2), "float:54.26");
    EXPECT_EQ(x.cell("Data", 2, 3), "str:\"a;b\"");
    EXPECT_EQ(x.cell("Data", 3, 1), "str:\"x y\"");
    EXPECT_EQ(x.cell("Data", 3, 2), "float:-3.5");
    EXPECT_EQ(x.cell("Data", 3, 3), "str:\"-\"");
    EXPECT_EQ(x.cell("Data", 4, 1), "str:\"=SUM(A1)\"");
    EXPECT_EQ(x.cell("Data", 4, 2), "str:\" a;b\"");
    EXPECT_EQ(x.cell("Data", 4, 3), "str:\"tab\\there\"");
    // Four rows of three cells. A text split at its semicolon or tab would add cells and raise the
    // count.
    EXPECT_EQ(x.cellCount("Data"), 12);
    EXPECT_EQ(x.cell("Setup", 1, 2), "int:42");

    // The result is a list text, so the folder has to be escaped in the same way before the two
    // are compared.
    const std::string root = EscapeListText(tree.root());
    // The fields are the path without extension, the folder, the base name, the rest of the file
    // name, the extension and the sheet files. "rec_Ch1" splits into "rec" and "Ch1". The .csv
    // paths are names only: the check below finds no such files in the folder.
    EXPECT_EQ(result, root + "/rec_Ch1," + root + ",rec,Ch1,xlsx,{" + root + "/rec_Data.csv," + root +
                          "/rec_Setup.csv}");
    // Only the workbook is left: no sheet file, no temporary file.
    EXPECT_EQ(tree.list(""), std::vector<std::string>{"rec_Ch1.xlsx"});
}

TEST_F(ExcelWorkBook, SheetFilesNeverTouchTheTargetFolder)
{
    // This is the very path the result would list for sheet "Data" of base name "rec", so a writer
    // that staged its sheets in the target folder would overwrite it.
    tree.write("rec_Data.csv", "the user's own file");
    CGenericWorkBook book;
    startBook(book, {"Data"});
    book.SelectSheet(1);
    book.SetCellText(1, 1, "x");
    // Read before Save, while the book still has the sheet, because the checks at the end need the
    // path.
    const std::string sheetFile = book.m_Sheets.front().m_Path;
    EXPECT_NE(std::filesystem::path(sheetFile).parent_path(), tree.root());
    // Closing the sheets ends the writing but keeps the files, since Save has yet to import them.
    book.CloseSheets();
    EXPECT_TRUE(std::filesystem::exists(sheetFile));
    book.Save(tree.path("rec.xlsx"), 4);
    EXPECT_EQ(TempTree::read(tree.path("rec_Data.csv")), "the user's own file");
    // The save removes the whole staging folder, not just the file in it.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(sheetFile).parent_path()));
}

TEST_F(ExcelWorkBook, ClearWithoutSaveLeavesNoSheetFiles)
{
    auto record = useDouble("16.0");
    CGenericWorkBook book;
    startBook(book, {"Data"});
    book.SelectSheet(1);
    book.SetCellText(1, 1, "x");
    // Taken before Clear, which gives up the sheets.
    const std::filesystem::path folder = std::filesystem::path(book.m_Sheets.front().m_Path).parent_path();
    EXPECT_TRUE(std::filesystem::exists(folder));
    book.Clear();
    EXPECT_FALSE(std::filesystem::exists(folder));
    // The workbook is closed but the application is not told to quit, as later workbooks share it.
    EXPECT_EQ(record->calls.back(), "Close");
    EXPECT_EQ(record->workbooksOpen, 0);
    EXPECT_FALSE(book.IsReady());
}

TEST_F(ExcelWorkBook, CallsTheSpreadsheetOperationsInOrder)
{
    auto record = useDouble("16.0");
    CGenericWorkBook book;
    startBook(book, {"Data", "Setup"});
    book.SelectSheet(1);
    book.SetCellText(1, 1, "x");
    book.Save(tree.path("rec.xlsx"), 4);

    // The settings made for each sheet before its refresh. Tab and semicolon separate fields,
    // comma and space do not, which is what the quoting of the sheet files relies on.
    // BackgroundQuery=0 makes Excel finish the import within Refresh, so the query table can be
    // deleted and the workbook saved right after it.
    std::vector<std::string> import = {"FieldNames=0",
                                       "RowNumbers=0",
                                       "FillAdjacentFormulas=0",
                                       "PreserveFormatting=1",
                                       "RefreshOnFileOpen=0",
                                       "RefreshStyle=0",
                                       "AdjustColumnWidth=1",
                                       "RefreshPeriod=0",
                                       "TextFilePromptOnRefresh=0",
                                       "TextFilePlatform=2",
                                       "TextFileStartRow=1",
                                       "TextFileParseType=1",
                                       "TextFileTextQualifier=1",
                                       "TextFileConsecutiveDelimiter=0",
                                       "TextFileTabDelimiter=1",
                                       "TextFileCommaDelimiter=0",
                                       "TextFileSemicolonDelimiter=1",
                                       "TextFileSpaceDelimiter=0",
                                       "BackgroundQuery=0"};
    // The first sheet takes over the worksheet the new workbook already has, so Sheets.Add appears
    // only for the second. Each worksheet gets a default name when it is inserted and the caller's
    // name afterwards. The imports start only after all sheets are named.
    std::vector<std::string> expected = {"Version",       "Workbooks.Add -4167", "ActiveSheet", "Name Sheet1",
                                         "Name Data",     "Sheets.Add",          "Name Sheet2", "Name Setup",
                                         "Range A1 Data", "QueryTables.Add Data"};
    expected.insert(expected.end(), import.begin(), import.end());
    expected.insert(expected.end(), {"Refresh Data", "Delete", "Range A1 Setup", "QueryTables.Add Setup"});
    expected.insert(expected.end(), import.begin(), import.end());
    // Each query table is deleted once its data is in, which leaves plain cells with no link to
    // the staged file. The workbook is closed after the save.
    expected.insert(expected.end(),
                    {"Refresh Setup", "Delete", "SaveAs " + tree.path("rec.xlsx") + " 3", "Close"});
    EXPECT_EQ(record->calls, expected);
    EXPECT_EQ(record->imported["Data"], "x\r\n");
    // No cell was written to this sheet, yet its file holds one empty line and is imported like
    // the others.
    EXPECT_EQ(record->imported["Setup"], "\r\n");
}

TEST_F(ExcelWorkBook, ExcelQuotingKeepsFieldsWhole)
{
    auto record = useDouble("16.0");
    CGenericWorkBook book;
    startBook(book, {"Data"});
    book.SelectSheet(1);
    book.SetCellText(1, 1, "a b");
    book.SetCellText(1, 2, "ab");
    book.SetCellText(1, 3, " 12.5");
    book.SetCellText(1, 4, " a;b");
    book.SetCellText(1, 5, "\tx");
    book.Save(tree.path("rec.xlsx"), 4);
    // A space inside a text, a semicolon or a tab brings quotes. "ab" needs none, and " 12.5"
    // stays bare in spite of its leading space.
    EXPECT_EQ(record->imported["Data"], "\"a b\";ab; 12.5;\" a;b\";\"\tx\"\r\n");
}

TEST_F(ExcelWorkBook, TooOldVersionMakesNoWorkbook)
{
    // Below the 9.0 that the writer asks for. The book then stays unready: cells are accepted
    // without effect, the extension falls back to txt, and Save writes nothing and returns an
    // empty text.
    auto record = useDouble("8.0");
    CGenericWorkBook book;
    startBook(book, {"Data"});
    book.SelectSheet(1);
    book.SetCellText(1, 1, "x");
    EXPECT_FALSE(book.IsReady());
    EXPECT_EQ(book.m_Extension, "txt");
    EXPECT_FLOAT_EQ(book.m_ExcelVersion, 8.0f);
    EXPECT_EQ(book.Save(tree.path("rec.txt"), 4), "");
    EXPECT_EQ(prompter->texts(), (std::vector<std::string>{"Excel version must be at least 9.0 (Excel2000)",
                                                           "Unable to create Excel object"}));
    EXPECT_EQ(App().m_LastResult, "Unable to create Excel object");
    // The version is asked before a workbook is added, so there is none to close, only the
    // application to quit.
    EXPECT_EQ(record->calls, (std::vector<std::string>{"Version", "Quit"}));
    EXPECT_TRUE(tree.list("").empty());
    // The application keeps its instance; the next workbook asks the same one again.
    EXPECT_TRUE(App().m_Excel);
    book.Create(WorkBookExcel);
    // The second Create adds another "Version" and "Quit" to the two calls before, which shows
    // that the same application was asked.
    EXPECT_EQ(record->calls.size(), 4u);
}

// One spreadsheet version with the file extension it leads to, and whether cell positions are held
// within the smaller sheet of versions before 12.
struct VersionCase {
    const char *version;
    const char *extension;
    bool folds;
};

class ExcelVersion : public ExcelWorkBook, public testing::WithParamInterface<VersionCase> {};

TEST_P(ExcelVersion, ChoosesExtensionAndFoldsBeforeTwelve)
{
    auto record = useDouble(GetParam().version);
    CGenericWorkBook book;
    startBook(book, {"Data"});
    EXPECT_EQ(book.m_Extension, GetParam().extension);
    book.SelectSheet(1);
    // Both values lie beyond the smaller sheet, at most 65535 rows and 250 columns here, and
    // within the larger one. GotoCell changes its arguments to the position it really went to.
    int row = 70000;
    int column = 300;
    book.GotoCell(row, column);
    EXPECT_EQ(row, GetParam().folds ? 65535 : 70000);
    EXPECT_EQ(column, GetParam().folds ? 250 : 300);
    book.SetCellText(80000, 400, "x");
    book.Save(tree.path("rec") + book.GetFileExtension(), 4);
    const std::string &text = record->imported["Data"];
    // The search starts three characters before the end, at the "x" of the closing "x\r\n", so it
    // skips the last line end and finds the one before it. What follows that is the last line.
    const std::size_t lastLine = text.rfind("\r\n", text.size() - 3);
    const std::string line = text.substr(lastLine + 2);
    const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    EXPECT_EQ(lines, GetParam().folds ? 65535 : 80000);
    // Semicolons stand between the cells, so an "x" in column 250 has 249 before it and one in
    // column 400 has 399.
    EXPECT_EQ(line, std::string(GetParam().folds ? 249 : 399, ';') + "x\r\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, ExcelVersion,
                         testing::Values(VersionCase{"11.0", "xls", true}, VersionCase{"12.0", "xlsx", false},
                                         VersionCase{"16.0", "xlsx", false}),
                         [](const auto &info) {
                             // Two cases share the extension xlsx, so the index is added to keep
                             // the test names unique: xls_0, xlsx_1, xlsx_2.
                             return std::string(info.param.extension) + "_" + std::to_string(info.index);
                         });

TEST_F(ExcelWorkBook, FailedImportIsReportedAndTheRestSaved)
{
    auto record = useDouble("16.0");
    // Only the import of sheet "Bad" fails. Such a failure costs one sheet: it is told to the
    // user, and the save goes on.
    record->failing.insert("Refresh Bad");
    CGenericWorkBook book;
    startBook(book, {"Good", "Bad"});
    const std::filesystem::path folder = std::filesystem::path(book.m_Sheets.front().m_Path).parent_path();
    const std::string result = book.Save(tree.path("rec.xlsx"), 4);
    EXPECT_FALSE(result.empty());
    EXPECT_EQ(prompter->texts(),
              std::vector<std::string>{"The sheet \"Bad\" could not be imported into the Excel workbook"});
    // The last call is Close, so the save is the one before it.
    EXPECT_EQ(record->calls[record->calls.size() - 2], "SaveAs " + tree.path("rec.xlsx") + " 3");
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(ExcelWorkBook, FailuresOfCellAndSaveReachTheCallerAndLeaveNoSheetFiles)
{
    // Unlike a failed refresh, these failures end the save with an exception. The first strikes
    // after sheet "First" has been imported, the second after both sheets have.
    for (const std::string failing : {"Range A1 Second", "SaveAs"}) {
        SCOPED_TRACE(failing);
        auto record = useDouble("16.0");
        record->failing.insert(failing);
        CGenericWorkBook book;
        startBook(book, {"First", "Second"});
        const std::filesystem::path folder =
            std::filesystem::path(book.m_Sheets.front().m_Path).parent_path();
        EXPECT_THROW(book.Save(tree.path("rec.xlsx"), 4), excel::AutomationError);
        // Checked before Clear: the failed save itself has to remove the staged files.
        EXPECT_FALSE(std::filesystem::exists(folder));
        book.Clear();
        // It is enough that Clear closes the workbook after the failure. The exception is the only
        // report, so no message may have been shown.
        EXPECT_EQ(record->workbooksOpen, 0);
        EXPECT_TRUE(prompter->texts().empty());
    }
}

TEST_F(ExcelWorkBook, FailedSaveKeepsTheOldWorkbook)
{
    tree.write("rec.xlsx/inside", "x"); // a folder where the workbook should go
    CGenericWorkBook book;
    startBook(book, {"Data"});
    // No double is installed here, so the real writer meets the folder that blocks its target. The
    // listing below also shows that no temporary file stays beside it.
    EXPECT_THROW(book.Save(tree.path("rec.xlsx"), 4), excel::AutomationError);
    EXPECT_EQ(TempTree::read(tree.path("rec.xlsx/inside")), "x");
    EXPECT_EQ(tree.list(""), std::vector<std::string>{"rec.xlsx"});
}

// A sheet file cut short by a failed write (a file-size limit, a full temporary folder) fails the
// whole save: the workbook saved before stays, nothing is left behind.
TEST_F(ExcelWorkBook, SheetFileWriteFailureKeepsTheOldWorkbook)
{
    // Temporary files go to a folder of this test's own, so that the last check can list what is
    // left there. It has to be set before the book stages its first sheet.
    const std::string temp = tree.mkdir("tmp");
    vexhaul::test::ScopedEnv tmpdir("TMPDIR", temp);
    tree.write("rec.xlsx", "earlier");
    // Declared outside the block so that the book outlives the limit: only writing and saving run
    // under it, while Clear and the checks do not.
    CGenericWorkBook book;
    {
        // The sheet file grows to about 60 KB, beyond the limit; the rest of the workbook stays
        // far below it.
        vexhaul::test::ScopedFileSizeLimit limit(16 * 1024);
        ASSERT_TRUE(limit.isSet());
        startBook(book, {"Data"});
        book.SelectSheet(1);
        for (int row = 1; row <= 3000; ++row) {
            book.SetCellText(row, 1, "level");
            book.SetCellNumber(row, 2, 42.5 + row);
        }
        // The cell calls in the loop report nothing; the lost data comes to light here, before the
        // old workbook is replaced.
        EXPECT_THROW(book.Save(tree.path("rec.xlsx"), 4), excel::AutomationError);
    }
    book.Clear();
    EXPECT_EQ(TempTree::read(tree.path("rec.xlsx")), "earlier");
    EXPECT_EQ(tree.list(""), (std::vector<std::string>{"rec.xlsx", "tmp"}));
    EXPECT_EQ(TempTree::files(temp), std::vector<std::string>{});
}

// A sheet name the spreadsheet refuses leaves that sheet out: the workbook has no empty
// worksheet in its place, the save names the sheet, and the description lists only the sheets
// that were filled. With no sheet left, no workbook is written and the file there stays.
TEST_F(ExcelWorkBook, RefusedSheetNameIsReportedAndLeftOut)
{
    const std::string refusal = "A sheet name must not contain any of : \\ / ? * [ ]";
    const struct {
        const char *what;
        std::vector<std::string> names;
        std::vector<std::string> saved;
    } cases[] = {
        {"last refused", {"Data", "a?b"}, {"Data"}},
        {"first refused", {"a?b", "Data"}, {"Data"}},
        {"middle refused", {"One", "x[y]", "Two"}, {"One", "Two"}},
        {"all refused", {"a?b", "x[y]"}, {}},
    };
    const std::string root = EscapeListText(tree.root());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew for each case, because the case before may have saved a workbook over it.
        tree.write("rec.xlsx", "earlier");
        // The prompter collects messages over all cases, so only those after this mark belong to
        // the current one.
        const std::size_t shownBefore = prompter->texts().size();
        App().m_LastResult = "OK";
        CGenericWorkBook book;
        startBook(book, c.names);
        std::string message = "These sheets could not be saved:";
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            // A refused sheet keeps its position and still takes cells, so the numbers of the
            // sheets after it do not shift. In "middle refused", "Two" is still sheet 3.
            book.SelectSheet(static_cast<int>(i) + 1);
            book.SetCellText(1, 1, "cell of " + c.names[i]);
            // All refused sheets go into one message, a line for each in sheet order, so "all
            // refused" gives two lines but one box.
            if (std::find(c.saved.begin(), c.saved.end(), c.names[i]) == c.saved.end())
                message += "\nSheet \"" + c.names[i] + "\": " + refusal;
        }
        const std::string result = book.Save(tree.path("rec.xlsx"), 4);
        const std::vector<std::string> shown = prompter->texts();
        EXPECT_EQ(std::vector<std::string>(shown.begin() + static_cast<std::ptrdiff_t>(shownBefore), shown.end()),
                  std::vector<std::string>{message});
        EXPECT_EQ(App().m_LastResult, message);
        if (c.saved.empty()) {
            EXPECT_EQ(result, "");
            EXPECT_EQ(TempTree::read(tree.path("rec.xlsx")), "earlier");
            EXPECT_EQ(tree.list(""), std::vector<std::string>{"rec.xlsx"});
            continue;
        }
        std::string files;
        for (const std::string &name : c.saved)
            files += (files.empty() ? "" : ",") + root + "/rec_" + name + ".csv";
        // The file name is the bare base name with nothing after it, so "rec" also fills the
        // fourth field, where "rec_Ch1" would give "Ch1".
        EXPECT_EQ(result, root + "/rec," + root + ",rec,rec,xlsx,{" + files + "}");
        const auto x = readXlsx(tree.path("rec.xlsx"));
        ASSERT_TRUE(x.ok) << x.error;
        EXPECT_EQ(x.sheetNames, c.saved);
        for (const std::string &name : c.saved) {
            EXPECT_EQ(x.cell(name, 1, 1), "str:\"cell of " + name + "\"");
            // One cell per sheet: the cells written to a refused sheet have not landed in a
            // neighbour.
            EXPECT_EQ(x.cellCount(name), 1);
        }
    }
}

TEST_F(ExcelWorkBook, FailingWorksheetStopsAddingSheets)
{
    auto record = useDouble("16.0");
    // The first sheet uses the worksheet already there, so the failure meets the second of three.
    // The third is not tried, and the user gets one message instead of an exception.
    record->failing.insert("Sheets.Add");
    CGenericWorkBook book;
    book.Create(WorkBookExcel);
    book.InsertSheets(1, 3);
    EXPECT_EQ(book.m_Sheets.size(), 1u);
    EXPECT_EQ(prompter->texts(), std::vector<std::string>{"unspecified exception in Excel conversion"});
}

TEST_F(ExcelWorkBook, LaterWorkbooksShareTheApplication)
{
    CGenericWorkBook first;
    startBook(first, {"A"});
    first.Save(tree.path("a.xlsx"), 4);
    // No application was installed, so the first book has to have left its own in App(), where the
    // second one must find and reuse it.
    const auto app = App().m_Excel;
    ASSERT_TRUE(app);
    CGenericWorkBook second;
    startBook(second, {"B"});
    EXPECT_EQ(App().m_Excel, app);
    second.Save(tree.path("b.xlsx"), 4);
    EXPECT_EQ(tree.list(""), (std::vector<std::string>{"a.xlsx", "b.xlsx"}));
}

} // namespace
