// Text workbooks: the bytes of the sheet files for the writer's rules, and the description
// that Save returns.

#include "common/appservices.h"
#include "common/listtext.h"
#include "convert/workbook/genericworkbook.h"
#include "platform/ui/ui.h"
#include "support/scopedprompter.h"
#include "support/temptree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <functional>
#include <limits>
#include <sys/wait.h>
#include <unistd.h>

using namespace convert;

using common::App;
using vexhaul::test::ScopedPrompter;
using vexhaul::test::TempTree;

namespace {

/// Restores the output settings and the number locale that a test changes.
class SettingsGuard {
public:
    // Only the three App settings are captured here. The number locale is not read, so the
    // destructor has no earlier value for it.
    SettingsGuard() : m_type(App().SeparatorType), m_separate(App().Separate), m_decimals(App().Decimals) {}
    ~SettingsGuard()
    {
        App().SeparatorType = m_type;
        App().Separate = m_separate;
        App().Decimals = m_decimals;
        // Resets the locale to "none set" instead of putting back a saved one; a guard nested
        // inside another would therefore also clear the locale of the outer test.
        SetUserNumberLocale(std::nullopt);
    }

private:
    std::string m_type;
    bool m_separate;
    std::string m_decimals;
};

NumberLocale pointLocale()
{
    return NumberLocale{};
}

NumberLocale commaLocale()
{
    NumberLocale l;
    l.decimalSeparator = ",";
    l.thousandSeparator = ".";
    l.negativeOrder = 0; // "(1,5)" in the locale's own notation
    return l;
}

NumberLocale noLeadingZeroLocale()
{
    NumberLocale l;
    l.leadingZero = 0; // ".5"
    return l;
}

// One row of the table: the settings to apply, the calls to make and the bytes that the sheet file
// must then hold.
struct SheetCase {
    const char *name;
    const char *separatorType;
    bool separate;
    NumberLocale locale;
    // Runs when sheet 1 is already inserted, named and selected, so a case can write cells at
    // once.
    std::function<void(CGenericWorkBook &)> write;
    // A null pointer stands for the 20000-row sheet, whose text the test builds itself.
    const char *expected;
};

// GoogleTest finds this overload by argument-dependent lookup and shows the case's name instead of
// a dump of the struct's bytes.
void PrintTo(const SheetCase &c, std::ostream *os)
{
    *os << c.name;
}

class TextSheetBytes : public testing::TestWithParam<SheetCase> {};

TEST_P(TextSheetBytes, FileHoldsExpectedBytes)
{
    const SheetCase &c = GetParam();
    // Has to come before the assignments below, because its constructor takes the values to
    // restore. Being declared first, it is also destroyed last, after the workbook and the tree.
    SettingsGuard guard;
    // The settings and the locale are in place before the workbook is created, so it sees the
    // case's values whenever it reads them.
    App().SeparatorType = c.separatorType;
    App().Separate = c.separate;
    SetUserNumberLocale(c.locale);
    TempTree tree;

    CGenericWorkBook book;
    book.Create(WorkBookText);
    book.m_Folder = tree.root() + "/";
    book.m_BaseName = "t";
    book.InsertSheets(1, 1);
    // The name supplies the last part of the sheet's file name: base name "t" and sheet "S" give
    // t_S.txt, the file read back below.
    book.SetSheetName(1, "S");
    book.SelectSheet(1);
    c.write(book);
    // The path passed here goes into the returned description; the cells are in t_S.txt, which
    // takes its name when Save closes the sheet.
    book.Save(tree.path("t_Ch1.txt"), 4);

    if (c.expected) {
        EXPECT_EQ(TempTree::read(tree.path("t_S.txt")), c.expected);
    } else {
        // Far beyond the sheet's write buffer.
        std::string expected;
        // Each row is 8 bytes, so the file must hold 160000 bytes. The plain comparison under
        // EXPECT_TRUE keeps a failure from printing both texts in full.
        for (int row = 1; row <= 20000; ++row)
            expected += "r;0.25\r\n";
        EXPECT_TRUE(TempTree::read(tree.path("t_S.txt")) == expected);
    }
}

const SheetCase kSheetCases[] = {
    // Separators from the SeparatorType setting, compared exactly.
    {"TabSeparates", "Tab", false, pointLocale(),
     [](CGenericWorkBook &b) {
         // Row 2 has one cell fewer than row 1, and its line ends right after "c": rows are not
         // padded to equal width.
         b.SetCellText(1, 1, "a");
         b.SetCellText(1, 2, "b");
         b.SetCellText(2, 1, "c");
     },
     "a\tb\r\nc\r\n"},
    {"SemicolonSeparates", "Semicolon", false, pointLocale(),
     [](CGenericWorkBook &b) {
         b.SetCellText(1, 1, "a");
         b.SetCellText(1, 2, "b");
     },
     "a;b\r\n"},
    {"EmptySettingGivesSemicolon", "", false, pointLocale(),
     [](CGenericWorkBook &b) {
         b.SetCellText(1, 1, "a");
         b.SetCellText(1, 2, "b");
     },
     "a;b\r\n"},
    {"CommaSeparates", "Comma", false, pointLocale(),
     [](CGenericWorkBook &b) {
         b.SetCellText(1, 1, "a");
         b.SetCellText(1, 2, "b");
     },
     "a,b\r\n"},
    {"OtherTextGivesItsFirstCharacter", "|x", false, pointLocale(),
     [](CGenericWorkBook &b) {
         b.SetCellText(1, 1, "a");
         b.SetCellText(1, 2, "b");
     },
     "a|b\r\n"},
    {"LowerCaseTabIsTheLetterT", "tab", false, pointLocale(),
     [](CGenericWorkBook &b) {
         // The setting's names are case-sensitive, so "tab" falls under the first-character rule
         // and "t" itself separates "a" from "b".
         b.SetCellText(1, 1, "a");
         b.SetCellText(1, 2, "b");
     },
     "atb\r\n"},

    // Quoting: a field holding the separator is always enclosed; blanks only with Separate.
    {"SeparatorInFieldQuotedWithoutSeparate", "Semicolon", false, pointLocale(),
     [](CGenericWorkBook &b) {
         b.SetCellText(1, 1, "a;b");
         b.SetCellText(1, 2, "c d");
     },
     "\"a;b\";c d\r\n"},
    {"SeparateQuotesBlanksAfterFirstCharacter", "Semicolon", true, pointLocale(),
     [](CGenericWorkBook &b) {
         b.SetCellText(1, 1, "a;b");
         b.SetCellText(1, 2, "c d");
         b.SetCellText(1, 3, "e\tf");
         b.SetCellText(1, 4, "gh");
     },
     "\"a;b\";\"c d\";\"e\tf\";gh\r\n"},
    {"LeadingBlankFieldWithSeparatorStillQuoted", "Semicolon", true, pointLocale(),
     [](CGenericWorkBook &b) {
         // A separator encloses the field wherever it stands, even in first place as in ";x". A
         // blank in first place does not, and " c d" stays bare although a second blank follows.
         b.SetCellText(1, 1, " a;b");
         b.SetCellText(1, 2, ";x");
         b.SetCellText(1, 3, " c d");
     },
     "\" a;b\";\";x\"; c d\r\n"},
    {"TabSeparatorQuotesTabInField", "Tab", false, pointLocale(),
     [](CGenericWorkBook &b) {
         // The rule follows the separator in use: with Tab chosen, a tab encloses the field and
         // ";" is an ordinary character.
         b.SetCellText(1, 1, "\ta");
         b.SetCellText(1, 2, "b;c");
     },
     "\"\ta\"\tb;c\r\n"},
    {"DoubleQuotesBecomeApostrophes", "Semicolon", true, pointLocale(),
     [](CGenericWorkBook &b) { b.SetCellText(1, 1, "say \"hi\";now"); }, "\"say 'hi';now\"\r\n"},

    // The forward-only cursor.
    {"SkippedColumnsStayEmpty", "Semicolon", false, pointLocale(),
     [](CGenericWorkBook &b) { b.SetCellText(1, 3, "x"); }, ";;x\r\n"},
    {"CellBeforeCursorJoinsCursorCell", "Semicolon", false, pointLocale(),
     [](CGenericWorkBook &b) {
         // Row 1 is already finished when the second call asks for it, so "b" is appended to the
         // cell under the cursor, row 2 column 1, giving "ab".
         b.SetCellText(2, 1, "a");
         b.SetCellText(1, 5, "b");
     },
     "\r\nab\r\n"},
    {"ForwardMovesInRowAndToLaterRows", "Semicolon", false, pointLocale(),
     [](CGenericWorkBook &b) {
         // Traced: "b" at column 3 ends row 1 and puts two separators first; "c" at column 2 lies
         // behind the cursor and joins it as "bc"; row 3 is passed over and leaves an empty line.
         // 1.25 is an exact tie and rounds to the even digit, 1.2.
         b.SetNumberFormat("0.0");
         b.SetCellText(1, 1, "a");
         b.SetCellText(2, 3, "b");
         b.SetCellText(2, 2, "c");
         b.SetCellNumber(2, 4, 1.25);
         b.SetCellText(4, 2, "d");
         b.SetCellText(5, 1, "e");
     },
     "a\r\n;;bc;1.2\r\n\r\n;d\r\ne\r\n"},
    {"EmptyTextDoesNotMoveCursor", "Semicolon", false, pointLocale(),
     [](CGenericWorkBook &b) {
         // Had the empty text moved the cursor to column 3, the later "b" would have joined that
         // cell and the line would read "a;;b".
         b.SetCellText(1, 1, "a");
         b.SetCellText(1, 3, "");
         b.SetCellText(1, 2, "b");
     },
     "a;b\r\n"},
    {"MissingTextDoesNothing", "Semicolon", false, pointLocale(),
     [](CGenericWorkBook &b) {
         // A null text must leave the cursor alone too; otherwise "b" would land in row 2 instead
         // of beside "a".
         b.SetCellText(1, 1, "a");
         b.SetCellText(2, 3, static_cast<const char *>(nullptr));
         b.SetCellText(1, 2, "b");
     },
     "a;b\r\n"},
    {"RowsBelowOneAndColumnsBelowOneAreTheFirst", "Semicolon", false, pointLocale(),
     [](CGenericWorkBook &b) {
         // Row 0 and column -4 both count as 1, and row -1 counts as row 1, so the second cell
         // still lies ahead of the cursor.
         b.SetCellText(0, -4, "a");
         b.SetCellText(-1, 2, "b");
     },
     "a;b\r\n"},
    {"InvalidSelectionDropsCells", "Semicolon", false, pointLocale(),
     [](CGenericWorkBook &b) {
         // Sheet numbers start at 1 and one sheet exists, so 0 and 2 select nothing. Cells written
         // meanwhile are dropped, and sheet 1 continues from its own cursor once selected again.
         b.SetCellText(1, 1, "a");
         b.SelectSheet(0);
         b.SetCellText(1, 2, "lost");
         b.SelectSheet(2);
         b.SetCellText(1, 3, "lost");
         b.SelectSheet(1);
         b.SetCellText(2, 1, "c");
     },
     "a\r\nc\r\n"},
    {"NamedSheetWithoutCellsHoldsOneEmptyLine", "Semicolon", false, pointLocale(), [](CGenericWorkBook &) {},
     "\r\n"},
    {"CloseSheetsBeforeSaveEndsWithOneLineEnd", "Semicolon", false, pointLocale(),
     [](CGenericWorkBook &b) {
         // After CloseSheets the sheet accepts no more cells, and the Save that follows must not
         // add a second line end.
         b.SetCellText(1, 1, "a");
         b.CloseSheets();
         b.SetCellText(2, 1, "late");
     },
     "a\r\n"},

    // Numbers.
    {"MissingValuesAreDashes", "Semicolon", false, pointLocale(),
     [](CGenericWorkBook &b) {
         // Levels of -100 and below, NaN and infinity become a lone dash; -99.0 is still written
         // as a number.
         b.SetNumberFormat("0.0");
         b.SetCellNumber(1, 1, -100.0);
         b.SetCellNumber(1, 2, -101.0);
         b.SetCellNumber(1, 3, std::nan(""));
         b.SetCellNumber(1, 4, std::numeric_limits<double>::infinity());
         b.SetCellNumber(1, 5, -99.0);
     },
     "-;-;-;-;-99.0\r\n"},
    {"IntegerCodeTruncatesTowardZero", "Semicolon", false, pointLocale(),
     [](CGenericWorkBook &b) {
         // The code "0" cuts the fraction off instead of rounding, and -0.5 must give "0" without
         // a minus sign.
         b.SetNumberFormat("0");
         b.SetCellNumber(1, 1, 7.9);
         b.SetCellNumber(1, 2, -7.9);
         b.SetCellNumber(1, 3, -0.5);
     },
     "7;-7;0\r\n"},
    {"IntegerCodeBeyond32BitsDoesNotOverflow", "Semicolon", false, pointLocale(),
     [](CGenericWorkBook &b) {
         // The first value lies just past 2^32 and the second beyond 2^64, so a conversion through
         // a 32-bit or 64-bit integer would fail here.
         b.SetNumberFormat("0");
         b.SetCellNumber(1, 1, 4294967296.7);
         b.SetCellNumber(1, 2, 5e20);
     },
     "4294967296;500000000000000000000\r\n"},
    {"TwoDecimalsRounded", "Semicolon", false, pointLocale(),
     [](CGenericWorkBook &b) {
         b.SetNumberFormat("0.00");
         b.SetCellNumber(1, 1, 12.3456);
     },
     "12.35\r\n"},
    {"DecimalCommaLocale", "Semicolon", false, commaLocale(),
     [](CGenericWorkBook &b) {
         b.SetNumberFormat("0.00");
         b.SetCellNumber(1, 1, 12.3456);
     },
     "12,35\r\n"},
    {"LocaleWithoutLeadingZero", "Semicolon", false, noLeadingZeroLocale(),
     [](CGenericWorkBook &b) {
         // 0.25 and -0.75 are exact ties that round to the even digit, giving 0.2 and -0.8; the
         // zero before the point is then dropped, also behind a minus sign. The "1" of 1.5 stays.
         b.SetNumberFormat("0.0");
         b.SetCellNumber(1, 1, 0.25);
         b.SetCellNumber(1, 2, -0.75);
         b.SetCellNumber(1, 3, 1.5);
     },
     ".2;-.8;1.5\r\n"},
    {"NoDigitGrouping", "Semicolon", false, commaLocale(),
     [](CGenericWorkBook &b) {
         b.SetNumberFormat("0.0");
         b.SetCellNumber(1, 1, 1234567.5);
     },
     "1234567,5\r\n"},
    {"NegativeKeepsLeadingMinusWhateverTheLocaleOrder", "Semicolon", false, commaLocale(),
     [](CGenericWorkBook &b) {
         // This locale's own notation would put negatives in brackets; the sheet takes the decimal
         // comma from it but not the negative order.
         b.SetNumberFormat("0.0");
         b.SetCellNumber(1, 1, -3.54);
         b.SetCellNumber(1, 2, -0.26);
     },
     "-3,5;-0,3\r\n"},
    {"CommaSeparatorQuotesDecimalComma", "Comma", false, commaLocale(),
     [](CGenericWorkBook &b) {
         // The decimal comma is the same character as the separator, so without the quotes 1.5
         // would read as two cells.
         b.SetNumberFormat("0.0");
         b.SetCellNumber(1, 1, 1.5);
         b.SetCellNumber(1, 2, 2.0);
     },
     "\"1,5\",\"2,0\"\r\n"},
    {"UnknownCodeGivesOneDecimal", "Semicolon", false, pointLocale(),
     [](CGenericWorkBook &b) {
         // Neither the four decimals nor the grouping of this code is honoured; a code that is not
         // recognised falls back to one decimal.
         b.SetNumberFormat("#,##0.0000");
         b.SetCellNumber(1, 1, 2.26);
     },
     "2.3\r\n"},
    {"SetDecimalsReplacesTheCodesDecimals", "Semicolon", false, pointLocale(),
     [](CGenericWorkBook &b) {
         // The count replaces the code's decimals in the first call (1.23456 gives 1.235). The
         // code "0" goes on truncating whatever the count, so 9.99 gives 9, and a count of 0
         // leaves the one decimal of "0.0".
         b.SetDecimals("0.00", 3);
         b.SetCellNumber(1, 1, 1.23456);
         b.SetDecimals("0", 3);
         b.SetCellNumber(1, 2, 9.99);
         b.SetDecimals("0.0", 0);
         b.SetCellNumber(1, 3, 1.26);
     },
     "1.235;9;1.3\r\n"},
    {"SetDecimalsIsClampedToTen", "Semicolon", false, pointLocale(),
     [](CGenericWorkBook &b) {
         // A huge count is cut to ten decimals, while a negative one leaves the three decimals of
         // the code in force.
         b.SetDecimals("0.0", 1000000);
         b.SetCellNumber(1, 1, 0.5);
         b.SetDecimals("0.000", -7);
         b.SetCellNumber(1, 2, 0.5);
     },
     "0.5000000000;0.500\r\n"},
    {"NumberAndTextInOneCellJoin", "Semicolon", false, pointLocale(),
     [](CGenericWorkBook &b) {
         b.SetNumberFormat("0.0");
         b.SetCellNumber(1, 1, 54.0);
         b.SetCellText(1, 1, "@");
     },
     "54.0@\r\n"},
    // Numbers are quoted like texts whenever a character they may hold splits or encloses.
    {"DigitSeparatorQuotesNumbersHoldingIt", "5", false, pointLocale(),
     [](CGenericWorkBook &b) {
         // The separator is the digit 5. The line reads as "15.0" in quotes, a 5, 2.0, another 5,
         // and the dash for the missing value.
         b.SetNumberFormat("0.0");
         b.SetCellNumber(1, 1, 15.0);
         b.SetCellNumber(1, 2, 2.0);
         b.SetCellNumber(1, 3, -101.0);
     },
     "\"15.0\"52.05-\r\n"},
    {"MinusSeparatorQuotesNegativeNumbers", "-", false, pointLocale(),
     [](CGenericWorkBook &b) {
         // The dash that stands for a missing value is itself the separator here, so it needs
         // quotes just as -7 does.
         b.SetNumberFormat("0");
         b.SetCellNumber(1, 1, -7.0);
         b.SetCellNumber(1, 2, 7.0);
         b.SetCellNumber(1, 3, -100.0);
     },
     "\"-7\"-7-\"-\"\r\n"},
    {"BlankInTextBeforeANumberIsQuotedWithSeparate", "Semicolon", true, pointLocale(),
     [](CGenericWorkBook &b) {
         // Quoting is decided on the whole joined field, not on each piece: " z" alone starts with
         // a blank and would stay bare, but in "2.0 z" the blank is no longer first.
         b.SetNumberFormat("0.0");
         b.SetCellText(1, 1, "x y");
         b.SetCellNumber(1, 1, 1.0);
         b.SetCellNumber(1, 2, 2.0);
         b.SetCellText(1, 2, " z");
     },
     "\"x y1.0\";\"2.0 z\"\r\n"},
    {"LongSheetIsWrittenWhole", "Semicolon", false, pointLocale(),
     [](CGenericWorkBook &b) {
         b.SetNumberFormat("0.00");
         for (int row = 1; row <= 20000; ++row) {
             b.SetCellText(row, 1, "r");
             b.SetCellNumber(row, 2, 0.25);
         }
     },
     nullptr},
};

INSTANTIATE_TEST_SUITE_P(Cases, TextSheetBytes, testing::ValuesIn(kSheetCases),
                         [](const testing::TestParamInfo<SheetCase> &info) {
                             // The name becomes part of the test's name, so each case name must be
                             // unique and consist of letters, digits and underscores.
                             return std::string(info.param.name);
                         });

// Shared setup for tests that drive a workbook directly: a temporary folder, a prompter that
// collects the messages shown, and known settings.
class TextWorkBook : public testing::Test {
protected:
    void SetUp() override
    {
        App().SeparatorType = "Semicolon";
        // The guard does not cover the last result text, so each test starts from this known
        // value.
        App().m_LastResult = "OK";
    }

    // Constructed before SetUp runs, so it holds the settings as they were before the fixture
    // changes them.
    SettingsGuard guard;
    TempTree tree;
    ScopedPrompter prompter;
};

TEST_F(TextWorkBook, SaveDescribesWorkbookAndSheets)
{
    CGenericWorkBook book;
    book.Create(WorkBookText);
    EXPECT_EQ(book.GetFileExtension(), ".txt");
    // The doubled slash checks that Save strips trailing slashes from the folder, both in m_Folder
    // and in the paths it returns.
    book.m_Folder = tree.root() + "//";
    book.m_BaseName = "rec";
    book.InsertSheets(1, 2);
    book.SetSheetName(1, "Setup");
    book.SetSheetName(2, "Summary");
    const std::string root = EscapeListText(tree.root());
    const std::string result = book.Save(tree.root() + "/rec_Ch1" + book.GetFileExtension(), 4);
    EXPECT_EQ(book.m_Folder, tree.root());
    // The elements are the path without extension, the folder, the two parts of the file name
    // around the underscore, the extension, and the sheet files as a nested list in braces.
    EXPECT_EQ(result, root + "/rec_Ch1," + root + ",rec,Ch1,txt,{" + root + "/rec_Setup.txt," + root +
                          "/rec_Summary.txt}");
    // Save also empties the sheet list, so sheets have to be inserted anew before the book is used
    // again.
    EXPECT_TRUE(book.m_Sheets.empty());
}

TEST_F(TextWorkBook, SaveDescriptionEdgeCases)
{
    CGenericWorkBook book;
    book.Create(WorkBookText);
    // With no sheets the last element is empty. A name without an underscore fills both name
    // elements, and a path without a folder repeats the path without its extension as the folder
    // element.
    EXPECT_EQ(book.Save("/out/rec_Ch1.txt", 4), "/out/rec_Ch1,/out,rec,Ch1,txt,");
    EXPECT_EQ(book.Save("/out/rec.txt", 4), "/out/rec,/out,rec,rec,txt,");
    EXPECT_EQ(book.Save("rec_a.txt", 4), "rec_a,rec_a,rec,a,txt,");
    // Commas and braces in paths stay inside their element.
    EXPECT_EQ(book.Save("/o,u{t}/r.txt", 4), "/o\\,u\\{t\\}/r,/o\\,u\\{t\\},r,r,txt,");
    // A sheet that was never named has no file, so it is not listed.
    book.InsertSheets(1, 1);
    EXPECT_EQ(book.Save("/out/r.txt", 4), "/out/r,/out,r,r,txt,");
}

TEST_F(TextWorkBook, InsertedSheetsTakePlaceholdersAndPositions)
{
    CGenericWorkBook book;
    book.Create(WorkBookText);
    book.InsertSheets(1, 2);
    // Placeholders take their number from the position at insertion and are not renumbered later:
    // inserting at 1 again puts a second "Sheet1" in front. Position 99 is cut to the end, here 4,
    // and a count of 0 adds nothing.
    book.InsertSheets(1, 1);
    book.InsertSheets(99, 1);
    book.InsertSheets(2, 0);
    std::vector<std::string> names;
    for (const TextSheet &s : book.m_Sheets)
        names.push_back(s.m_Path);
    EXPECT_EQ(names, (std::vector<std::string>{"Sheet1", "Sheet1", "Sheet2", "Sheet4"}));
}

TEST_F(TextWorkBook, SheetsKeepTheirOwnCursors)
{
    CGenericWorkBook book;
    book.Create(WorkBookText);
    book.m_Folder = tree.root();
    book.m_BaseName = "b";
    book.InsertSheets(1, 2);
    book.SetSheetName(1, "One");
    book.SetSheetName(2, "Two");
    book.SelectSheet(1);
    book.SetCellText(1, 1, "a");
    book.SelectSheet(2);
    book.SetCellText(2, 2, "x");
    book.SelectSheet(1);
    // With one cursor shared by both sheets this cell would lie behind row 2; sheet 1 still stands
    // in row 1, so "b" follows "a" there.
    book.SetCellText(1, 2, "b");
    book.Save(tree.path("b.txt"), 4);
    EXPECT_EQ(TempTree::read(tree.path("b_One.txt")), "a;b\r\n");
    EXPECT_EQ(TempTree::read(tree.path("b_Two.txt")), "\r\n;x\r\n");
}

TEST_F(TextWorkBook, SheetRenamedKeepsItsFirstFile)
{
    CGenericWorkBook book;
    book.Create(WorkBookText);
    book.m_Folder = tree.root();
    book.m_BaseName = "b";
    book.InsertSheets(1, 1);
    book.SelectSheet(1);
    book.SetCellText(1, 1, "early"); // no file yet: stays pending
    book.SetSheetName(1, "First");
    book.SetCellText(1, 2, "x");
    // Naming the sheet again closes b_First.txt with what it holds so far and directs later cells
    // to a new file.
    book.SetSheetName(1, "Second");
    book.SetCellText(2, 1, "y");
    const std::string result = book.Save(tree.path("b.txt"), 4);
    // Closing the first file wrote the field under the cursor; the cursor stays where it was.
    EXPECT_EQ(TempTree::read(tree.path("b_First.txt")), "early;x\r\n");
    // The empty first line comes from the kept cursor: it still stood in row 1, so moving to row 2
    // writes a line end into the new file.
    EXPECT_EQ(TempTree::read(tree.path("b_Second.txt")), "\r\ny\r\n");
    EXPECT_NE(result.find("b_Second.txt"), std::string::npos);
    EXPECT_EQ(result.find("b_First.txt"), std::string::npos);
}

TEST_F(TextWorkBook, SheetNameNeverLeavesTheFolder)
{
    tree.mkdir("out");
    CGenericWorkBook book;
    book.Create(WorkBookText);
    book.m_Folder = tree.path("out");
    book.m_BaseName = "b";
    book.InsertSheets(1, 2);
    // Taken literally, this name would lead out of the "out" folder. Each "/" becomes "_" in the
    // file name, while the dots stay and are harmless as part of a longer name.
    book.SetSheetName(1, "x/../../escaped");
    book.SetSheetName(2, "fine");
    book.SelectSheet(1);
    book.SetCellText(1, 1, "a");
    const std::string result = book.Save(tree.path("out/b.txt"), 4);
    // The "/" of the name is mapped in the file name only: the sheet is kept, in its folder.
    EXPECT_EQ(tree.list(""), std::vector<std::string>{"out"});
    EXPECT_EQ(tree.list("out"), (std::vector<std::string>{"b_fine.txt", "b_x_.._.._escaped.txt"}));
    EXPECT_EQ(TempTree::read(tree.path("out/b_x_.._.._escaped.txt")), "a\r\n");
    EXPECT_NE(result.find("b_x_.._.._escaped.txt"), std::string::npos) << result;
    EXPECT_NE(result.find("b_fine.txt"), std::string::npos) << result;
    // The mapping is silent: a name that had to be changed is not reported to the user.
    EXPECT_TRUE(prompter->texts().empty());
}

// A sheet file that cannot be created is reported when the workbook is saved (also as the last
// result text) and left out of the description; a workbook none of whose sheet files exists
// describes nothing.
TEST_F(TextWorkBook, UnwritableSheetFilesAreReportedAndLeftOut)
{
    struct Case {
        const char *name;
        std::string folder;
        std::string baseName;
        std::vector<std::string> sheets;
        std::vector<std::string> written; ///< sheet names whose files exist afterwards
        // The system's own error text, expected at the very end of the message.
        std::string reason;
    };
    // 300 characters exceed the 255 bytes that common Linux file systems allow for one name. Used
    // as the base name it stops all three sheets; used as a sheet name it stops just that one.
    const std::string tooLong(300, 'n');
    const std::vector<Case> cases = {
        {"missing_folder", tree.path("missing"), "b", {"S", "T"}, {}, "No such file or directory"},
        {"names_too_long", tree.root(), tooLong, {"Setup", "Summary", "LAeq"}, {}, "File name too long"},
        {"one_name_too_long", tree.root(), "b", {"Setup", tooLong}, {"Setup"}, "File name too long"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each case, so that the comparison at the end cannot match a text left by the
        // case before.
        App().m_LastResult = "OK";
        CGenericWorkBook book;
        book.Create(WorkBookText);
        book.m_Folder = c.folder;
        book.m_BaseName = c.baseName;
        for (std::size_t i = 0; i < c.sheets.size(); ++i) {
            const int index = static_cast<int>(i) + 1;
            book.InsertSheets(index, 1);
            book.SetSheetName(index, c.sheets[i]);
            book.SelectSheet(index);
            book.SetCellText(1, 1, "cell");
        }
        const std::string result = book.Save(c.folder + "/b.txt", 4);
        std::string expected;
        // With no sheet file written, the expected description stays completely empty, without
        // even the path elements.
        if (!c.written.empty()) {
            expected = EscapeListText(c.folder + "/b") + "," + EscapeListText(c.folder) + ",b,b,txt,{";
            // Compares addresses, not texts, to recognise the last element; this works because the
            // loop variable is a reference into the vector.
            for (const std::string &sheet : c.written)
                expected += EscapeListText(c.folder + "/b_" + sheet + ".txt") + (&sheet == &c.written.back() ? "}" : ",");
        }
        EXPECT_EQ(result, expected);
        for (const std::string &sheet : c.written)
            EXPECT_EQ(TempTree::read(c.folder + "/b_" + sheet + ".txt"), "cell\r\n");
        // Must stop the test here, since back() on an empty list is undefined. The prompter is
        // shared by the cases, so the newest text is the one checked.
        ASSERT_FALSE(prompter->texts().empty());
        const std::string message = prompter->texts().back();
        EXPECT_TRUE(message.starts_with("These sheets could not be saved:\n")) << message;
        EXPECT_TRUE(message.ends_with(": " + c.reason)) << message;
        EXPECT_EQ(App().m_LastResult, message);
    }
}

// A sheet is written beside its file and takes the file's name when it is closed, so a
// conversion killed half way leaves the previous sheet file whole.
TEST_F(TextWorkBook, KilledConversionLeavesThePreviousSheet)
{
    tree.write("b_S.txt", "previous;sheet\r\n");
    const pid_t child = ::fork();
    // Checked before waiting, because a failed fork returns -1, and waitpid would take -1 to mean
    // any child.
    ASSERT_GE(child, 0);
    // The child ends by SIGKILL, which cannot be caught: no destructor runs, so neither the
    // workbook nor the parent's temporary tree is tidied up by it.
    if (child == 0) {
        CGenericWorkBook book;
        book.Create(WorkBookText);
        book.m_Folder = tree.root();
        book.m_BaseName = "b";
        book.InsertSheets(1, 1);
        book.SetSheetName(1, "S");
        book.SelectSheet(1);
        for (int row = 1; row <= 5000; ++row)
            book.SetCellText(row, 1, "new row");
        ::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Confirms that the child really died from a signal and did not leave early with an ordinary
    // exit.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(TempTree::read(tree.path("b_S.txt")), "previous;sheet\r\n");
    // The half-written file may remain after a kill, but just under a name starting with a dot,
    // never as a sheet file.
    for (const std::string &name : tree.list(""))
        EXPECT_TRUE(name == "b_S.txt" || name.starts_with(".")) << name;
}

// A conversion that fails discards its workbook: the sheets written so far leave no file, and
// the complete sheet an earlier conversion left under the same name stays as it was.
TEST_F(TextWorkBook, DiscardedWorkbookKeepsTheEarlierSheetAndLeavesNoPartialOne)
{
    tree.write("b_S.txt", "previous;sheet\r\n");
    CGenericWorkBook book;
    book.Create(WorkBookText);
    book.m_Folder = tree.root();
    book.m_BaseName = "b";
    book.InsertSheets(1, 2);
    book.SetSheetName(1, "S");
    book.SetSheetName(2, "T");
    // Both outcomes are covered: "S" has an earlier file that must survive, "T" has none and must
    // not appear.
    for (int sheet : {1, 2}) {
        book.SelectSheet(sheet);
        for (int row = 1; row <= 500; ++row)
            book.SetCellText(row, 1, "new row");
    }
    book.Discard();
    EXPECT_EQ(TempTree::read(tree.path("b_S.txt")), "previous;sheet\r\n");
    // Stricter than after a kill: Discard must remove its unfinished files as well, including
    // those with dot names.
    EXPECT_EQ(tree.list(""), std::vector<std::string>{"b_S.txt"});
    EXPECT_TRUE(book.m_Sheets.empty());
}

TEST_F(TextWorkBook, ExistingSheetFileIsReplaced)
{
    // Longer than the new content, so leftover bytes would show if the file were overwritten in
    // place without being cut.
    tree.write("b_S.txt", "old content that is longer\r\n");
    CGenericWorkBook book;
    book.Create(WorkBookText);
    book.m_Folder = tree.root();
    book.m_BaseName = "b";
    book.InsertSheets(1, 1);
    book.SetSheetName(1, "S");
    book.SelectSheet(1);
    book.SetCellText(1, 1, "new");
    book.Save(tree.path("b.txt"), 4);
    EXPECT_EQ(TempTree::read(tree.path("b_S.txt")), "new\r\n");
}

TEST_F(TextWorkBook, ConstructedWorkbookWritesNothing)
{
    // Create is not called, so the kind stays WorkBookNone. The book still reports ready and
    // accepts the same calls as a text workbook, but Save must leave the folder empty.
    CGenericWorkBook book;
    EXPECT_EQ(book.GetKind(), WorkBookNone);
    EXPECT_TRUE(book.IsReady());
    book.m_Folder = tree.root();
    book.m_BaseName = "b";
    book.InsertSheets(1, 1);
    book.SetSheetName(1, "S");
    book.SelectSheet(1);
    book.SetCellText(1, 1, "a");
    book.Save(tree.path("b.txt"), 4);
    EXPECT_TRUE(tree.list("").empty());
}

} // namespace
