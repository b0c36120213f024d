#pragma once

// The spreadsheet application behind Excel workbooks: the automation operations the workbook
// writer calls, and an in-process application that carries them out and writes real .xlsx files.
//
// @code
//   std::shared_ptr<excel::Application> app = excel::CreateApplication();
//   std::shared_ptr<excel::Workbook> book = app->WorkbooksAdd(excel::kTemplateOneSheet);
//   std::shared_ptr<excel::Worksheet> sheet = book->ActiveSheet();
//   sheet->SetName("Data");
//   auto table = sheet->QueryTablesAdd("TEXT;/tmp/data.csv", sheet->Range("A1"));
//   table->Put(excel::QueryTableProperty::TextFileSemicolonDelimiter, 1);
//   table->Refresh();
//   table->Delete();
//   book->SaveAs("/home/me/data.xlsx", excel::kAccessExclusive);
//   book->Close();
// @endcode
//
// Each method stands for the operation of the same dotted name (WorkbooksAdd is
// Application.Workbooks.Add, QueryTablesAdd is Worksheet.QueryTables.Add). Every failure is
// raised as an AutomationError carrying its own code.
//
// The in-process application reports version "16.0". An import checks the text file and keeps
// it (a second name for it in a private folder of $TMPDIR, so nothing is copied); SaveAs reads
// the cells from it once, straight into the workbook, which libxlsxwriter writes into a
// temporary file beside the target (large workbooks as parts on several threads, joined into
// that file), reads back whole and renames over the target, so a failed save never harms an
// existing file. Memory does not grow with the cells.

#include <memory>
#include <stdexcept>
#include <string>

namespace excel {

/// Codes of the automation errors. Keep kErrorTexts in errors.cpp in step with this list.
enum class ErrorCode {
    Ok = 0,
    InvalidPointer,       ///< no application object (the reference is empty)
    NotRunning,           ///< the application has quit
    WorkbookClosed,       ///< the workbook was closed
    NameEmpty,            ///< a sheet name of no characters
    NameTooLong,          ///< a sheet name of more than 31 characters
    NameInvalidCharacter, ///< a sheet name holding : \ / ? * [ or ]
    NameQuoted,           ///< a sheet name beginning or ending with an apostrophe
    NameTaken,            ///< another sheet of the workbook has that name (case ignored)
    BadArgument,          ///< an argument the operation does not accept
    FileNotFound,         ///< a text file to import cannot be read
    TooManyCells,         ///< imported text beyond the last row or column of a worksheet
    SaveFailed,           ///< the workbook file could not be written
};

/// The text of @p code.
const char *ErrorText(ErrorCode code);

/// The exception every automation operation raises on failure.
class AutomationError : public std::runtime_error {
public:
    explicit AutomationError(ErrorCode code, const std::string &detail = {});
    ErrorCode code() const { return m_code; }
    /// What the error is about (a file, a name), without the code's text; may be empty.
    const std::string &detail() const { return m_detail; }

private:
    ErrorCode m_code;
    std::string m_detail;
};

/// Template argument of WorkbooksAdd for a workbook of one worksheet.
constexpr int kTemplateOneSheet = -4167;
/// AccessMode argument of SaveAs: exclusive.
constexpr int kAccessExclusive = 3;

/// Properties of a query table that Put sets. Booleans are 0 or 1.
enum class QueryTableProperty {
    FieldNames,
    RowNumbers,
    FillAdjacentFormulas,
    PreserveFormatting,
    RefreshOnFileOpen,
    RefreshStyle, ///< 0 overwrite cells
    AdjustColumnWidth,
    RefreshPeriod,
    TextFilePromptOnRefresh,
    TextFilePlatform,      ///< 2 Windows
    TextFileStartRow,      ///< 1-based
    TextFileParseType,     ///< 1 delimited
    TextFileTextQualifier, ///< 1 double quote, -4142 none
    TextFileConsecutiveDelimiter,
    TextFileTabDelimiter,
    TextFileCommaDelimiter,
    TextFileSemicolonDelimiter,
    TextFileSpaceDelimiter,
    BackgroundQuery,
};

/// The name of @p property as the object model spells it.
const char *PropertyName(QueryTableProperty property);

/// One cell of a worksheet, as the destination of an import.
class Range {
public:
    virtual ~Range() = default;
    /// 1-based row.
    virtual int Row() const = 0;
    /// 1-based column.
    virtual int Column() const = 0;
};

/// A text import into a worksheet.
class QueryTable {
public:
    virtual ~QueryTable() = default;
    /// Sets @p property; an unknown value raises BadArgument.
    virtual void Put(QueryTableProperty property, int value) = 0;
    /// Imports the text file now; the cells are in the worksheet when it returns.
    ///
    /// @note A field becomes a number only if all of it is a number in the application's
    ///       decimal separator; it never becomes a formula, and dates stay text.
    virtual void Refresh() = 0;
    /// Removes the query table; the imported cells stay.
    virtual void Delete() = 0;
};

class Worksheet {
public:
    virtual ~Worksheet() = default;
    virtual std::string Name() const = 0;
    /// Renames the worksheet.
    ///
    /// @note Refuses, with its own code each, an empty name, more than 31 characters, any of
    ///       : \ / ? * [ ], a leading or trailing apostrophe, and the name of another sheet of
    ///       the workbook (case ignored). A refused name leaves the old one.
    virtual void SetName(const std::string &name) = 0;
    /// The cell @p cell1 ("A1" style).
    virtual std::shared_ptr<excel::Range> Range(const std::string &cell1) = 0;
    /// A query table importing @p connection ("TEXT;" + a file's full path) at @p destination.
    virtual std::shared_ptr<QueryTable> QueryTablesAdd(const std::string &connection,
                                                       const std::shared_ptr<excel::Range> &destination) = 0;
    /// Removes the worksheet and its cells from the workbook; the worksheet becomes unusable.
    ///
    /// @note The last worksheet of a workbook is not removed: that raises BadArgument.
    virtual void Delete() = 0;
};

class Workbook {
public:
    virtual ~Workbook() = default;
    /// The active worksheet (the one worksheet of a new workbook).
    virtual std::shared_ptr<Worksheet> ActiveSheet() = 0;
    /// A new worksheet with a name of the form "Sheet%d".
    virtual std::shared_ptr<Worksheet> SheetsAdd() = 0;
    /// Writes the workbook to @p filename, replacing a file already there only once the new one
    /// is complete.
    virtual void SaveAs(const std::string &filename, int accessMode) = 0;
    /// Closes the workbook without saving; its worksheets become unusable.
    virtual void Close() = 0;
};

class Application {
public:
    virtual ~Application() = default;
    /// The version text, major and minor first ("16.0").
    virtual std::string Version() = 0;
    /// Closes every open workbook unsaved; later WorkbooksAdd calls raise NotRunning.
    virtual void Quit() = 0;
    /// A new workbook; @p templ kTemplateOneSheet gives it one worksheet.
    virtual std::shared_ptr<Workbook> WorkbooksAdd(int templ) = 0;
};

/// Creates the in-process spreadsheet application ("Excel.Application").
///
/// @return a new application, owned by the caller; never empty.
std::shared_ptr<Application> CreateApplication();

/// Sets the decimal separator that later created applications read numbers with; the empty text
/// goes back to the user's locale. Tests use it to act as a user of another locale.
void SetDecimalSeparatorOverride(const std::string &separator);

/// Sets how many threads (part workbooks) later saves write a workbook with; 0, the default,
/// chooses by the amount of data, the processors and the free descriptors. Tests use it to
/// take the parallel path with small workbooks.
void SetSaveThreadsOverride(int threads);

} // namespace excel
