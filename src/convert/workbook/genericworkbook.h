#pragma once

// The spreadsheet output layer every converter and overview builder writes through.
//
// @code
//   CGenericWorkBook book;
//   book.Create(WorkBookText);              // or WorkBookExcel
//   book.m_Folder = "/data/out";
//   book.m_BaseName = "rec";
//   book.InsertSheets(1, 1);
//   book.SetSheetName(1, "Setup");
//   book.SelectSheet(1);
//   book.SetNumberFormat("0.0");
//   book.SetCellText(1, 1, "Leq");
//   book.SetCellNumber(1, 2, 54.25);
//   std::string result = book.Save("/data/out/rec_Ch1" + book.GetFileExtension(), 4);
//   book.Clear();
// @endcode
//
// Each sheet is a TextSheet: a delimited text file written strictly forwards while the cells
// arrive, cell (row, column) counted from 1, row by row and left to right. Text output (kind 2)
// keeps the files ("<folder>/<base>_<sheet>.txt", separator and quoting from the settings
// SeparatorType and Separate). Excel output (kind 1) writes ';'-separated files into a private
// temporary folder and at Save imports each into its worksheet of the spreadsheet application
// (App().m_Excel), then saves the workbook at the given path; the temporary files are removed
// at Save and at Clear, also after a failure.
//
// Numbers are written in the user's locale (decimal separator, always a leading "-", no digit
// grouping); a value at or below -100.0 stands for a missing value and is written as "-".
//
// @note Operations other than Create, Clear, GetFileExtension and CloseSheets do nothing while
//       IsReady() is false (Excel kind without a usable spreadsheet application).
// @note Excel kind: Create and Save let excel::AutomationError through (the application cannot
//       be reached; the workbook cannot be saved). Nothing else raises.

#include "convert/workbook/numberlocale.h"
#include "convert/workbook/textsheet.h"

#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace excel {
class Application;
class Workbook;
class Worksheet;
} // namespace excel

namespace convert {

/// Output kinds of a workbook.
enum WorkBookKind : int {
    WorkBookExcel = 1, ///< one spreadsheet workbook, filled by importing the text sheets
    WorkBookText = 2,  ///< one delimited text file per sheet
    WorkBookNone = 5,  ///< constructed, not yet created
};

class CGenericWorkBook {
public:
    CGenericWorkBook();
    virtual ~CGenericWorkBook();
    CGenericWorkBook(const CGenericWorkBook &) = delete;
    CGenericWorkBook &operator=(const CGenericWorkBook &) = delete;

    /// Starts a fresh workbook of @p kind (WorkBookExcel or WorkBookText).
    ///
    /// Reads the settings Separate and SeparatorType and the user's number locale.
    /// @note Excel kind: raises excel::AutomationError when no spreadsheet application exists.
    void Create(int kind);

    /// Adds @p count sheets before sheet @p position (clamped to 1 .. number of sheets + 1),
    /// with placeholder names "Sheet%d"; the current sheet does not change.
    void InsertSheets(int position, int count);
    /// Names sheet @p index and starts its file "<m_Folder>/<m_BaseName>_<name>.txt" (".csv"
    /// for Excel). An index outside the sheets changes nothing.
    ///
    /// @note A sheet file is written under a temporary name in the same folder and takes its
    ///       name when the sheet is closed (CloseSheets, Save, Clear), replacing a file there.
    void SetSheetName(int index, const std::string &name);
    /// Makes sheet @p index current; an index outside the sheets leaves no current sheet, and
    /// cell writes are dropped until a valid one is selected.
    void SelectSheet(int index);

    /// Chooses the decimals of the numbers written next by a format code: "0", "0.0", "0.00",
    /// "0.000" (any other code: one decimal).
    void SetNumberFormat(const std::string &code);
    /// As SetNumberFormat, with @p decimals (clamped to 0 .. 10) replacing those of the code;
    /// 0 keeps the code's own. Code "0" always writes integers.
    void SetDecimals(const std::string &code, int decimals);

    /// Appends @p text to the cell (row, column) of the current sheet; double quotes become
    /// apostrophes. An empty text does nothing, not even move the cursor.
    void SetCellText(int row, int column, std::string_view text);
    /// As above.
    void SetCellText(int row, int column, const std::string &text);
    /// As above; a null @p text is a missing text and does nothing.
    void SetCellText(int row, int column, const char *text);
    /// Writes @p value as a number cell; at or below -100.0, and not finite, it is "-".
    void SetCellNumber(int row, int column, double value);
    /// Moves the current sheet's cursor forwards to (row, column), never back.
    ///
    /// @param row    in: the wanted row; out: the row reached
    /// @param column in: the wanted column; out: the column reached
    void GotoCell(int &row, int &column);

    /// Ends every sheet's last line and closes its file.
    void CloseSheets();
    /// "." followed by m_Extension.
    std::string GetFileExtension() const;
    /// Finishes the workbook and describes it.
    ///
    /// @param path the file to save, ending in GetFileExtension()
    /// @param code format code (ignored)
    /// @return the ConversionResult list text, listing the sheets whose files were written; the
    ///         empty text when not ready, and for text files when no sheet file was written. A
    ///         sheet that an .xlsx workbook holds only in part (beyond its last row or column)
    ///         is listed as "<file> (cut: <rows> of <rows> rows)" and named in a message.
    /// @note Sheets that could not be written (a name the file system or the spreadsheet
    ///       refuses, a failed write) are named in one message, which also becomes the last
    ///       result text.
    /// @note Excel kind: a save that fails raises excel::AutomationError with the code
    ///       SaveFailed and the detail "<path>: <reason>".
    /// @note A save that fails drops the workbook's sheets and its spreadsheet workbook, so a
    ///       workbook made next in this object holds only its own sheets.
    std::string Save(const std::string &path, int code);
    /// Closes and forgets the sheets and the spreadsheet objects.
    void Clear();
    /// Clear for a workbook that will not be saved (a conversion that failed): the sheets are
    /// abandoned, so no sheet file of this workbook is left, and a file that stood under a
    /// sheet's name before (an earlier conversion's) stays as it was. Text sheets already
    /// closed are removed.
    void Discard();
    /// False only for the Excel kind without a spreadsheet application.
    bool IsReady() const { return !(m_Kind == WorkBookExcel && !m_ExcelApp); }

    /// The WorkBookKind.
    int GetKind() const { return m_Kind; }

    /// Connects to the application's spreadsheet application, reads its version and chooses
    /// the extension.
    void CreateExcel();

    /// Rows and columns of a worksheet of an .xlsx workbook.
    static constexpr long long kXlsxMaxRows = 1048576;
    static constexpr long long kXlsxMaxColumns = 16384;
    /// Closes an open spreadsheet workbook unsaved and lets go of the application.
    void ReleaseExcel();

    /// The sheets in order; sheet n is the n-th element, counted from 1.
    std::list<TextSheet> m_Sheets;
    /// Folder of the sheet files.
    std::string m_Folder;
    /// First part of every sheet file name.
    std::string m_BaseName;
    /// Field separator of the sheet files (one character).
    std::string m_Separator;
    /// Version of the spreadsheet application in use; -1.0 while none was read.
    float m_ExcelVersion = -1.0f;
    /// "xls", "xlsx" or "txt"; empty after construction.
    std::string m_Extension;

private:
    TextSheet *SheetAt(int index);
    /// Save's work; a failure is let through with the sheets still held.
    std::string SaveSheets(const std::string &path);
    /// GotoCell for any move: clamps, folds for old spreadsheets, ends lines and fields.
    void MoveCursor(int &row, int &column);
    /// Writes the text of a number cell to @p out (400 bytes); returns its length.
    std::size_t FormatNumber(double value, char *out) const;
    /// Notes what the number format asks for (integers, the rounding decimals) and whether the
    /// locale takes FixedText's text as it stands.
    void NoteNumberFormat();
    bool MakeWorksheet(TextSheet &sheet);
    bool NameWorksheet(TextSheet &sheet, const std::string &name, std::string &refusal);
    std::string SheetFolder();
    enum class ImportOutcome { Whole, Cut, Failed };
    ImportOutcome ImportSheet(const std::shared_ptr<excel::Worksheet> &worksheet, const std::string &path);
    /// Imports the sheets and saves the workbook at @p path; the sheets cut at the limits of a
    /// worksheet are added to @p cut.
    ///
    /// @return the message that names the cut sheets; empty when none was cut
    /// @note A failure of the spreadsheet raises excel::AutomationError (SaveFailed) whose
    ///       detail is "<path>: <reason>".
    std::string SaveExcel(const std::string &path, std::vector<const TextSheet *> &cut);
    static std::string CutMessage(const std::string &path, const std::vector<const TextSheet *> &cut);
    /// How much of @p sheet a workbook holds ("1048576 of 1100000 rows").
    static std::string CutNote(const TextSheet &sheet);
    /// Deletes the worksheets of the sheets that were refused or got no text file.
    void DeleteFailedWorksheets();
    /// Closes the workbook unsaved and removes the sheet files: no sheet of it was written.
    void DiscardExcelBook();
    /// Throws a SaveFailed AutomationError, naming @p workbook and the sheet, when a sheet's
    /// text file could not be written whole; the sheets and their files are dropped then.
    void RequireSheetFilesWritten(const std::string &workbook);
    void RemoveSheetFolder();

    std::string m_Scratch;
    int m_Kind = WorkBookNone;
    TextSheet *m_Current = nullptr;
    std::shared_ptr<excel::Application> m_ExcelApp;
    std::shared_ptr<excel::Workbook> m_ExcelBook;
    /// printf-style format of number cells: "%d" writes integers.
    std::string m_NumberFormat = "%3.1f";
    bool m_IsIntegerFormat = false;
    /// True when a number's text is FixedText's as it stands: rounded to the decimals the
    /// locale shows, with a '.' separator and a leading zero.
    bool m_IsPlainFixed = false;
    int m_Precision = 1;
    NumberLocale m_Locale;
    bool m_Quote = false;
    /// Private folder of the Excel kind's sheet files; empty until the first is made.
    std::string m_SheetFolder;
};

// Cells mostly arrive in order: a text sheet's cursor that moves forwards in its row, or to a
// cell of the next row, takes that step here, inlined in the cell writers; every other move
// (and every move of the Excel kind) goes through MoveCursor.
inline void CGenericWorkBook::GotoCell(int &row, int &column)
{
    TextSheet *sheet = m_Current;
    if (sheet != nullptr && m_Kind == WorkBookText && column >= 1) {
        if (row == sheet->m_Row + 1) {
            sheet->EndLine();
            ++sheet->m_Row;
            sheet->m_Column = 1;
        }
        if (row == sheet->m_Row && column >= sheet->m_Column) {
            for (; sheet->m_Column < column; ++sheet->m_Column)
                sheet->EndField();
            return;
        }
    }
    MoveCursor(row, column);
}

} // namespace convert
