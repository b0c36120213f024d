// The in-process spreadsheet application: sheet names, text import, and the .xlsx it saves, read
// back by an independent reader.

#include "platform/excel/excel.h"
#include "platform/excel/textimport_p.h"
#include "platform/excel/xlsxread.h"
#include "support/temptree.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

using namespace excel;
using vexhaul::test::readXlsx;
using vexhaul::test::TempTree;

namespace {

/// Imports @p path into @p sheet at A1 with the writer's delimiters (TAB and ';', '"').
void importText(Worksheet &sheet, const std::string &path)
{
    // The order matters: the options have to be in place before Refresh, which carries out the
    // import with them. Deleting the table afterwards drops only the query; the imported cells
    // stay in the sheet and are found in the saved workbook.
    auto table = sheet.QueryTablesAdd("TEXT;" + path, sheet.Range("A1"));
    table->Put(QueryTableProperty::TextFileTextQualifier, 1);
    table->Put(QueryTableProperty::TextFileConsecutiveDelimiter, 0);
    table->Put(QueryTableProperty::TextFileTabDelimiter, 1);
    table->Put(QueryTableProperty::TextFileSemicolonDelimiter, 1);
    table->Refresh();
    table->Delete();
}

// Fixes the decimal separator for one scope, so that number parsing does not depend on the locale
// of the machine. The destructor also runs when an ASSERT leaves the test early. It sets an empty
// override rather than an earlier one, so these guards are not meant to be nested.
class DecimalSeparator {
public:
    explicit DecimalSeparator(const std::string &s) { SetDecimalSeparatorOverride(s); }
    ~DecimalSeparator() { SetDecimalSeparatorOverride(""); }
};

// A sheet name to try and the code it must give; Ok means that SetName accepts it without
// throwing.
struct NameCase {
    const char *name;
    ErrorCode expected;
};

class SheetName : public testing::TestWithParam<NameCase> {};

TEST_P(SheetName, IsCheckedAsTheSpreadsheetDoes)
{
    // The first sheet occupies the name "Taken" so that the cases with "taken" and "TAKEN" have
    // something to collide with. The name under test goes to a second sheet.
    auto book = CreateApplication()->WorkbooksAdd(kTemplateOneSheet);
    book->ActiveSheet()->SetName("Taken");
    auto sheet = book->SheetsAdd();
    const std::string before = sheet->Name();
    // Starts as Ok because SetName reports failure only by throwing; if nothing is thrown, the
    // value stands for success.
    ErrorCode code = ErrorCode::Ok;
    try {
        sheet->SetName(GetParam().name);
    } catch (const AutomationError &e) {
        code = e.code();
    }
    EXPECT_EQ(code, GetParam().expected) << ErrorText(code);
    // A refused name must leave the sheet under its previous one, not half renamed or empty.
    EXPECT_EQ(sheet->Name(), code == ErrorCode::Ok ? std::string(GetParam().name) : before);
}

// The limit lies between 31 characters, accepted, and 32, refused. It counts characters, not
// bytes: the name with umlauts stays within 31 characters though it takes over 40 bytes in UTF-8.
// An apostrophe is allowed inside a name but not at either end, and names that differ only in case
// count as the same.
INSTANTIATE_TEST_SUITE_P(Cases, SheetName,
                         testing::Values(NameCase{"Data", ErrorCode::Ok}, NameCase{"x", ErrorCode::Ok},
                                         NameCase{"1234567890123456789012345678901", ErrorCode::Ok},
                                         NameCase{"Grüße, Straße ÄÖÜ äöü ßßßßßßßß", ErrorCode::Ok},
                                         NameCase{"it's", ErrorCode::Ok}, NameCase{"", ErrorCode::NameEmpty},
                                         NameCase{"12345678901234567890123456789012", ErrorCode::NameTooLong},
                                         NameCase{"a:b", ErrorCode::NameInvalidCharacter},
                                         NameCase{"a\\b", ErrorCode::NameInvalidCharacter},
                                         NameCase{"a/b", ErrorCode::NameInvalidCharacter},
                                         NameCase{"a?", ErrorCode::NameInvalidCharacter},
                                         NameCase{"*", ErrorCode::NameInvalidCharacter},
                                         NameCase{"[x]", ErrorCode::NameInvalidCharacter},
                                         NameCase{"'quoted", ErrorCode::NameQuoted},
                                         NameCase{"quoted'", ErrorCode::NameQuoted},
                                         NameCase{"taken", ErrorCode::NameTaken},
                                         NameCase{"TAKEN", ErrorCode::NameTaken}));

TEST(SheetNames, OwnNameMayBeSetAgainAndNewSheetsGetFreeNames)
{
    auto book = CreateApplication()->WorkbooksAdd(kTemplateOneSheet);
    auto first = book->ActiveSheet();
    EXPECT_EQ(first->Name(), "Sheet1");
    // Differs from the current name only in case, so the check for taken names has to leave out
    // the sheet being renamed.
    first->SetName("SHEET1");
    first->SetName("Sheet2");
    auto second = book->SheetsAdd();
    // "Sheet2" is in use by the first sheet, so the new one becomes "Sheet3". The name "Sheet1",
    // given up by the renaming, is not handed out again here.
    EXPECT_EQ(second->Name(), "Sheet3");
}

// One line of text without its line end, and the fields it must be split into.
struct SplitCase {
    const char *line;
    std::vector<std::string> fields;
};

class SplitLine : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitLine, FieldsAsTheImportSeesThem)
{
    // Only tab and semicolon are switched on, which is why the comma and the blank in "a,b c" do
    // not split it.
    ImportOptions options;
    options.tab = true;
    options.semicolon = true;
    std::vector<std::string> fields;
    SplitTextLine(GetParam().line, options, fields);
    EXPECT_EQ(fields, GetParam().fields);
}

// An empty line has no fields, but a lone ";" has two empty ones. A quote counts only at the start
// of a field: there it hides delimiters, and a doubled quote inside stands for one. Text after the
// closing quote is joined on, so "ab"cd gives abcd. A quote left open runs to the end of the line
// and swallows the delimiter, while one in the middle, as in x"y, is an ordinary character.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitLine,
    testing::Values(SplitCase{"", {}}, SplitCase{"a", {"a"}}, SplitCase{"a;b\tc", {"a", "b", "c"}},
                    SplitCase{"a;;b", {"a", "", "b"}}, SplitCase{";", {"", ""}},
                    SplitCase{"a,b c", {"a,b c"}}, SplitCase{"\"a;b\";c", {"a;b", "c"}},
                    SplitCase{"\"a\tb\"", {"a\tb"}}, SplitCase{"\"say \"\"x\"\"\"", {"say \"x\""}},
                    SplitCase{"\"ab\"cd;e", {"abcd", "e"}}, SplitCase{"\"open;end", {"open;end"}},
                    SplitCase{"x\"y;z", {"x\"y", "z"}}));

// The value matters only when isNumber is true; the cases that are refused carry 0 as a filler.
struct NumberCase {
    const char *field;
    const char *separator;
    bool isNumber;
    double value;
};

class NumberField : public testing::TestWithParam<NumberCase> {};

TEST_P(NumberField, IsANumberOnlyWhenWhollyOne)
{
    double value = 0.0;
    EXPECT_EQ(ParseNumber(GetParam().field, GetParam().separator, value), GetParam().isNumber);
    // After a refusal the output value is not examined, so the test promises nothing about what
    // ParseNumber leaves in it.
    if (GetParam().isNumber) {
        EXPECT_DOUBLE_EQ(value, GetParam().value);
    }
}

// At least one digit is needed: ".5" and "5." are numbers, "." and "-" are not. Only the given
// separator counts, so "12.35" is text when the separator is a comma, and "1.234,5" is too,
// because digit grouping is not understood. Exponents, hexadecimal, dates, times and formulas stay
// text, which keeps the import from altering them.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberField,
    testing::Values(NumberCase{"12", ".", true, 12}, NumberCase{"-3.5", ".", true, -3.5},
                    NumberCase{"+7", ".", true, 7}, NumberCase{" 12.5", ".", true, 12.5},
                    NumberCase{".5", ".", true, 0.5}, NumberCase{"5.", ".", true, 5},
                    NumberCase{"12,35", ",", true, 12.35}, NumberCase{"12.35", ",", false, 0},
                    NumberCase{"12,35", ".", false, 0}, NumberCase{"1.234,5", ",", false, 0},
                    NumberCase{"-", ".", false, 0}, NumberCase{".", ".", false, 0},
                    NumberCase{"=1+2", ".", false, 0}, NumberCase{"1e5", ".", false, 0},
                    NumberCase{"2024-01-05", ".", false, 0}, NumberCase{"12:30:00", ".", false, 0},
                    NumberCase{"OVL", ".", false, 0}, NumberCase{"0x10", ".", false, 0},
                    NumberCase{"", ".", false, 0}));

TEST(TextToUtf8, KeepsUtf8AndReadsOtherBytesAsLatin1)
{
    EXPECT_EQ(ToUtf8("Grüße"), "Grüße");
    // The byte B5 cannot stand alone in UTF-8, so the text is read as Latin-1, where it is the
    // micro sign, and becomes the two bytes C2 B5.
    EXPECT_EQ(ToUtf8("dB\xb5Pa"), "dB\xc2\xb5Pa");
    // C3 would begin a two-byte sequence, but the text ends there. It is therefore taken as the
    // Latin-1 character C3 and written as C3 83.
    EXPECT_EQ(ToUtf8("\xc3"), "\xc3\x83");
}

// googletest builds a new fixture object for each test, so every test begins with its own tree and
// may reuse names such as out.xlsx.
class Saving : public testing::Test {
protected:
    TempTree tree;
};

TEST_F(Saving, ImportedCellsArriveTypedInTheXlsx)
{
    // With a comma as separator, "54,3" and "-12,5" must arrive as numbers and "12.5" as text.
    DecimalSeparator comma(",");
    // The blank fifth line still takes up a row, so the last line lands in row 6. Its two leading
    // semicolons leave columns 1 and 2 empty, and its tab separates "far" in column 3 from "field"
    // in column 4.
    const std::string text = "Name;Value;Note\r\n"
                             "Leq;54,3;\"a;b\"\r\n"
                             "Min;-12,5;=1+2\r\n"
                             "Date;2024-01-05 12:00:00;12.5\r\n"
                             "\r\n"
                             ";;far\tfield\r\n";
    const std::string csv = tree.write("in.csv", text);
    auto app = CreateApplication();
    EXPECT_EQ(app->Version(), "16.0");
    auto book = app->WorkbooksAdd(kTemplateOneSheet);
    auto sheet = book->ActiveSheet();
    sheet->SetName("Data");
    importText(*sheet, csv);
    auto second = book->SheetsAdd();
    second->SetName("Empty");
    book->SaveAs(tree.path("out.xlsx"), kAccessExclusive);
    book->Close();

    const auto x = readXlsx(tree.path("out.xlsx"));
    ASSERT_TRUE(x.ok) << x.error;
    EXPECT_EQ(x.sheetNames, (std::vector<std::string>{"Data", "Empty"}));
    EXPECT_EQ(x.cell("Data", 1, 1), "str:\"Name\"");
    EXPECT_EQ(x.cell("Data", 2, 2), "float:54.3");
    EXPECT_EQ(x.cell("Data", 2, 3), "str:\"a;b\"");
    EXPECT_EQ(x.cell("Data", 3, 2), "float:-12.5");
    // Text that looks like a formula must be stored as a string; otherwise opening the workbook
    // would calculate it and show 3.
    EXPECT_EQ(x.cell("Data", 3, 3), "str:\"=1+2\"");
    EXPECT_EQ(x.cell("Data", 4, 2), "str:\"2024-01-05 12:00:00\"");
    EXPECT_EQ(x.cell("Data", 4, 3), "str:\"12.5\"");
    EXPECT_EQ(x.cell("Data", 6, 3), "str:\"far\"");
    EXPECT_EQ(x.cell("Data", 6, 4), "str:\"field\"");
    // Four full rows of three cells make 12, and the last row adds two. Empty fields and the blank
    // line must not create cells.
    EXPECT_EQ(x.cellCount("Data"), 14);
    EXPECT_EQ(x.cellCount("Empty"), 0);
    // Column widths follow the widest content ("2024-01-05 12:00:00" in column B).
    ASSERT_TRUE(x.widths.count({"Data", "B"}));
    EXPECT_GT(x.widths.at({"Data", "B"}), x.widths.at({"Data", "A"}));
    // The date and time text is 19 characters long, hence the lower bound.
    EXPECT_GE(x.widths.at({"Data", "B"}), 19.0);
    // The exact listing also proves that saving left no temporary file beside the result.
    EXPECT_EQ(tree.list(""), (std::vector<std::string>{"in.csv", "out.xlsx"}));
}

// A deleted worksheet is not in the saved workbook, its name is free again and it can do
// nothing more; the last worksheet of a workbook stays.
TEST_F(Saving, DeletedWorksheetsAreLeftOutAndTheLastOneStays)
{
    auto book = CreateApplication()->WorkbooksAdd(kTemplateOneSheet);
    auto first = book->ActiveSheet();
    first->SetName("First");
    // The imported text differs per sheet, "gone" and "kept", so the saved file shows which
    // sheet's cells it really holds.
    importText(*first, tree.write("a.csv", "gone\r\n"));
    auto second = book->SheetsAdd();
    second->SetName("Second");
    importText(*second, tree.write("b.csv", "kept\r\n"));
    first->Delete();
    // Deleting the active sheet has to make a remaining one active, so that the workbook does not
    // keep pointing at the deleted sheet.
    EXPECT_EQ(book->ActiveSheet()->Name(), "Second");
    auto third = book->SheetsAdd();
    third->SetName("First");
    // The handle outlives the sheet it stood for. Renaming, taking a range and deleting again must
    // each throw InvalidPointer instead of acting on the deleted sheet.
    for (const auto &call : std::vector<std::function<void()>>{[&] { first->SetName("Again"); },
                                                               [&] { first->Range("A1"); }, [&] { first->Delete(); }}) {
        try {
            call();
            // ADD_FAILURE records the failure without throwing or returning, so the remaining
            // calls are still tried.
            ADD_FAILURE() << "a deleted worksheet still works";
        } catch (const AutomationError &e) {
            EXPECT_EQ(e.code(), ErrorCode::InvalidPointer);
        }
    }
    // Removing the third sheet leaves "Second" as the only one, which sets up the refusal that
    // follows.
    third->Delete();
    try {
        second->Delete();
        ADD_FAILURE() << "the last worksheet was deleted";
    } catch (const AutomationError &e) {
        EXPECT_EQ(e.code(), ErrorCode::BadArgument);
    }
    // Saving after the refused deletion shows that the attempt did no harm: the last sheet is
    // written with its cell.
    book->SaveAs(tree.path("out.xlsx"), kAccessExclusive);
    const auto x = readXlsx(tree.path("out.xlsx"));
    ASSERT_TRUE(x.ok) << x.error;
    EXPECT_EQ(x.sheetNames, std::vector<std::string>{"Second"});
    EXPECT_EQ(x.cell("Second", 1, 1), "str:\"kept\"");
    EXPECT_EQ(x.cellCount("Second"), 1);
}

TEST_F(Saving, ReplacesAnExistingFileWhole)
{
    tree.write("out.xlsx", "old");
    // An unusual mode, so that the check below can tell a mode taken over from the old file from
    // one given to a new file by default.
    chmod(tree.path("out.xlsx").c_str(), 0640);
    auto book = CreateApplication()->WorkbooksAdd(kTemplateOneSheet);
    book->SaveAs(tree.path("out.xlsx"), kAccessExclusive);
    // The old content was no valid workbook, so a successful read means that all of it was
    // replaced.
    const auto x = readXlsx(tree.path("out.xlsx"));
    ASSERT_TRUE(x.ok) << x.error;
    EXPECT_EQ(x.sheetNames, (std::vector<std::string>{"Sheet1"}));
    struct stat st {};
    ASSERT_EQ(stat(tree.path("out.xlsx").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(tree.list(""), (std::vector<std::string>{"out.xlsx"}));
}

TEST_F(Saving, FailedSaveKeepsWhatWasThereAndLeavesNoTemporaryFile)
{
    // A folder in the way: the finished workbook cannot be renamed over it.
    tree.write("out.xlsx/keep.txt", "mine");
    auto book = CreateApplication()->WorkbooksAdd(kTemplateOneSheet);
    try {
        book->SaveAs(tree.path("out.xlsx"), kAccessExclusive);
        // FAIL returns from the test function at once, so the checks after the handler run only if
        // an error was thrown.
        FAIL() << "saved over a folder";
    } catch (const AutomationError &e) {
        EXPECT_EQ(e.code(), ErrorCode::SaveFailed);
    }
    EXPECT_EQ(TempTree::read(tree.path("out.xlsx/keep.txt")), "mine");
    // The folder must still be the only entry, which rules out a finished but unrenamed workbook
    // left beside it.
    EXPECT_EQ(tree.list(""), (std::vector<std::string>{"out.xlsx"}));

    try {
        // The same workbook is used again, so the failed save must have left it open: the expected
        // code is SaveFailed, not WorkbookClosed.
        book->SaveAs(tree.path("missing/out.xlsx"), kAccessExclusive);
        FAIL() << "saved into a missing folder";
    } catch (const AutomationError &e) {
        EXPECT_EQ(e.code(), ErrorCode::SaveFailed);
    }
}

TEST(Import, ErrorsCarryTheirCodes)
{
    TempTree tree;
    auto app = CreateApplication();
    auto book = app->WorkbooksAdd(kTemplateOneSheet);
    auto sheet = book->ActiveSheet();
    // Runs one call and compares the code it throws. A missing error or a wrong code is recorded
    // and the test goes on, so one run shows every mismatch.
    auto expectCode = [](ErrorCode code, auto &&call) {
        try {
            call();
            ADD_FAILURE() << "no error, expected " << ErrorText(code);
        } catch (const AutomationError &e) {
            EXPECT_EQ(e.code(), code) << e.what();
        }
    };
    expectCode(ErrorCode::FileNotFound, [&] { importText(*sheet, tree.path("missing.csv")); });
    expectCode(ErrorCode::BadArgument, [&] { sheet->QueryTablesAdd("ODBC;x", sheet->Range("A1")); });
    // Rows are counted from 1, so "A0" names no cell.
    expectCode(ErrorCode::BadArgument, [&] { sheet->Range("A0"); });
    expectCode(ErrorCode::BadArgument, [&] { app->WorkbooksAdd(1); });
    // A table with an existing file, so that the errors below come from the bad option value and
    // from the deletion, not from the import itself.
    auto table = sheet->QueryTablesAdd("TEXT;" + tree.write("a.csv", "1\r\n"), sheet->Range("B2"));
    expectCode(ErrorCode::BadArgument, [&] { table->Put(QueryTableProperty::TextFileTabDelimiter, 2); });
    table->Delete();
    expectCode(ErrorCode::BadArgument, [&] { table->Refresh(); });
    // From here on objects are shut down from the inside out: table, workbook, application. Each
    // handle is kept and used afterwards to see that it reports the state of what it belongs to;
    // the sheet, for one, answers with WorkbookClosed.
    book->Close();
    expectCode(ErrorCode::WorkbookClosed, [&] { sheet->SetName("x"); });
    expectCode(ErrorCode::WorkbookClosed, [&] { book->SaveAs(tree.path("x.xlsx"), kAccessExclusive); });
    app->Quit();
    expectCode(ErrorCode::NotRunning, [&] { app->WorkbooksAdd(kTemplateOneSheet); });
}

TEST(Import, QuitClosesOpenWorkbooks)
{
    auto app = CreateApplication();
    // Left open on purpose: Quit has to reach workbooks that a caller still holds.
    auto book = app->WorkbooksAdd(kTemplateOneSheet);
    app->Quit();
    EXPECT_THROW(book->SheetsAdd(), AutomationError);
}

TEST(Import, DestinationOffsetsAndOverwrites)
{
    TempTree tree;
    auto book = CreateApplication()->WorkbooksAdd(kTemplateOneSheet);
    auto sheet = book->ActiveSheet();
    importText(*sheet, tree.write("a.csv", "1;2;3\r\n4;5;6\r\n"));
    // The second import starts at B2, in the middle of the first one's 2 by 3 block. Its "x"
    // replaces the 5 there, and "y" and "z" go to B3 and C3. The line with "x" has a single field,
    // so the 6 in C2 stays.
    auto table = sheet->QueryTablesAdd("TEXT;" + tree.write("b.csv", "x\r\ny;z\r\n"), sheet->Range("B2"));
    table->Put(QueryTableProperty::TextFileSemicolonDelimiter, 1);
    table->Refresh();
    book->SaveAs(tree.path("o.xlsx"), kAccessExclusive);
    const auto x = readXlsx(tree.path("o.xlsx"));
    ASSERT_TRUE(x.ok) << x.error;
    // The arguments of cell are row, then column, both counted from 1. Whole numbers are read back
    // as "int", unlike the "float" of values with decimals.
    EXPECT_EQ(x.cell("Sheet1", 1, 2), "int:2");
    EXPECT_EQ(x.cell("Sheet1", 2, 1), "int:4");
    EXPECT_EQ(x.cell("Sheet1", 2, 2), "str:\"x\"");
    EXPECT_EQ(x.cell("Sheet1", 2, 3), "int:6");
    EXPECT_EQ(x.cell("Sheet1", 3, 2), "str:\"y\"");
    EXPECT_EQ(x.cell("Sheet1", 3, 3), "str:\"z\"");
}

} // namespace
