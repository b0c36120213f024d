// The Excel kind of CGenericWorkBook: connecting to the spreadsheet application, making and
// naming worksheets, importing the sheet files at save time, saving and letting go.

#include "genericworkbook.h"

#include "common/appservices.h"
#include "common/messages.h"
#include "platform/excel/excel.h"
#include "platform/log/log.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace convert {

using common::App;
using common::AppServices;

namespace {

constexpr float kMinimumVersion = 9.0f;
constexpr float kXlsxVersion = 12.0f;

/// The leading number of a version text ("16.0" -> 16.0); 0 when it starts with none.
float versionNumber(const std::string &text)
{
    std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos)
        return 0.0f;
    double value = 0.0;
    std::from_chars(text.data() + start, text.data() + text.size(), value);
    return static_cast<float>(value);
}

} // namespace

void CGenericWorkBook::CreateExcel()
{
    m_ExcelVersion = -1.0f;
    AppServices &app = App();
    try {
        if (!app.m_Excel)
            app.m_Excel = excel::CreateApplication();
        m_ExcelApp = app.m_Excel;
        if (!m_ExcelApp)
            throw excel::AutomationError(excel::ErrorCode::InvalidPointer);
        m_ExcelVersion = versionNumber(m_ExcelApp->Version());
        if (m_ExcelVersion < kMinimumVersion) {
            ShowMessage("Excel version must be at least 9.0 (Excel2000)");
            m_ExcelApp->Quit();
            m_ExcelApp.reset();
            m_Extension = "txt";
        } else {
            m_Extension = m_ExcelVersion >= kXlsxVersion ? "xlsx" : "xls";
        }
    } catch (const excel::AutomationError &) {
        throw;
    } catch (const std::exception &) {
        vexlog::WriteCaught("convert", "starting the spreadsheet application");
        m_ExcelApp.reset();
        app.m_Excel.reset();
    }
    if (!m_ExcelApp)
        ShowMessage("Unable to create Excel object");
}

bool CGenericWorkBook::MakeWorksheet(TextSheet &sheet)
{
    try {
        std::shared_ptr<excel::Worksheet> worksheet;
        if (!m_ExcelBook) {
            m_ExcelBook = m_ExcelApp->WorkbooksAdd(excel::kTemplateOneSheet);
            worksheet = m_ExcelBook->ActiveSheet();
        } else {
            worksheet = m_ExcelBook->SheetsAdd();
        }
        worksheet->SetName(sheet.m_Path);
        sheet.m_Worksheet = std::move(worksheet);
        return true;
    } catch (const excel::AutomationError &) {
        vexlog::WriteCaught("convert", "adding the worksheet \"" + sheet.m_Path + "\"");
        ShowMessage("unspecified exception in Excel conversion");
        return false;
    }
}

bool CGenericWorkBook::NameWorksheet(TextSheet &sheet, const std::string &name, std::string &refusal)
{
    if (!sheet.m_Worksheet)
        return true;
    try {
        sheet.m_Worksheet->SetName(name);
        return true;
    } catch (const excel::AutomationError &e) {
        vexlog::WriteCaught("convert", "naming a worksheet \"" + name + "\"");
        refusal = excel::ErrorText(e.code());
        return false;
    }
}

std::string CGenericWorkBook::SheetFolder()
{
    if (!m_SheetFolder.empty())
        return m_SheetFolder;
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "vexhaul-sheets-XXXXXX").string();
    if (ec)
        pattern = "/tmp/vexhaul-sheets-XXXXXX";
    if (::mkdtemp(pattern.data()))
        m_SheetFolder = pattern;
    return m_SheetFolder;
}

void CGenericWorkBook::RemoveSheetFolder()
{
    if (m_SheetFolder.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(m_SheetFolder, ec);
    m_SheetFolder.clear();
}

CGenericWorkBook::ImportOutcome
CGenericWorkBook::ImportSheet(const std::shared_ptr<excel::Worksheet> &worksheet, const std::string &path)
{
    using P = excel::QueryTableProperty;
    std::shared_ptr<excel::Range> cell = worksheet->Range("A1");
    try {
        std::shared_ptr<excel::QueryTable> table = worksheet->QueryTablesAdd("TEXT;" + path, cell);
        table->Put(P::FieldNames, 0);
        table->Put(P::RowNumbers, 0);
        table->Put(P::FillAdjacentFormulas, 0);
        table->Put(P::PreserveFormatting, 1);
        table->Put(P::RefreshOnFileOpen, 0);
        table->Put(P::RefreshStyle, 0);
        table->Put(P::AdjustColumnWidth, 1);
        table->Put(P::RefreshPeriod, 0);
        table->Put(P::TextFilePromptOnRefresh, 0);
        table->Put(P::TextFilePlatform, 2);
        table->Put(P::TextFileStartRow, 1);
        table->Put(P::TextFileParseType, 1);
        table->Put(P::TextFileTextQualifier, 1);
        table->Put(P::TextFileConsecutiveDelimiter, 0);
        table->Put(P::TextFileTabDelimiter, 1);
        table->Put(P::TextFileCommaDelimiter, 0);
        table->Put(P::TextFileSemicolonDelimiter, 1);
        table->Put(P::TextFileSpaceDelimiter, 0);
        table->Put(P::BackgroundQuery, 0);
        try {
            table->Refresh();
        } catch (const excel::AutomationError &e) {
            if (e.code() != excel::ErrorCode::TooManyCells)
                throw;
            // The worksheet holds what fits; the rest of the file is left out.
            table->Delete();
            return ImportOutcome::Cut;
        }
        table->Delete();
        return ImportOutcome::Whole;
    } catch (const excel::AutomationError &) {
        vexlog::WriteCaught("convert", "importing \"" + path + "\"");
        return ImportOutcome::Failed;
    }
}

void CGenericWorkBook::RequireSheetFilesWritten(const std::string &workbook)
{
    // A sheet file cut short by a failed write would give a workbook that only looks
    // complete: the save fails as a whole, and the file at the target stays as it was. The
    // message names the workbook and the sheet, never the sheet's private text file.
    for (const TextSheet &sheet : m_Sheets) {
        if (sheet.WriteFailed()) {
            const std::string failure = workbook + ": " + sheet.Failure();
            m_Sheets.clear();
            m_Current = nullptr;
            RemoveSheetFolder();
            throw excel::AutomationError(excel::ErrorCode::SaveFailed, failure);
        }
    }
}

void CGenericWorkBook::DeleteFailedWorksheets()
{
    // A sheet whose name the spreadsheet refused, or whose text file could not be made, holds
    // nothing: its worksheet goes, so the workbook has no empty placeholder in its place (the
    // save's message names the sheet). The last worksheet of a workbook cannot go.
    for (TextSheet &sheet : m_Sheets) {
        if (!sheet.m_Worksheet || sheet.HasFile() || sheet.Failure().empty())
            continue;
        try {
            sheet.m_Worksheet->Delete();
            sheet.m_Worksheet.reset();
        } catch (const excel::AutomationError &) {
            vexlog::WriteCaught("convert", "deleting the worksheet of \"" + sheet.m_Path + "\"");
        }
    }
}

void CGenericWorkBook::DiscardExcelBook()
{
    if (m_ExcelBook) {
        try {
            m_ExcelBook->Close();
        } catch (const excel::AutomationError &) {
            vexlog::WriteCaught("convert", "closing a workbook that holds no sheet");
        }
        m_ExcelBook.reset();
    }
    RemoveSheetFolder();
}

std::string CGenericWorkBook::SaveExcel(const std::string &path, std::vector<const TextSheet *> &cut)
{
    try {
        DeleteFailedWorksheets();
        for (TextSheet &sheet : m_Sheets) {
            if (!sheet.HasFile())
                continue;
            ImportOutcome outcome =
                sheet.m_Worksheet ? ImportSheet(sheet.m_Worksheet, sheet.m_Path) : ImportOutcome::Whole;
            // Rows beyond the worksheet were counted but never staged.
            if (outcome == ImportOutcome::Whole && sheet.IsCut())
                outcome = ImportOutcome::Cut;
            if (outcome == ImportOutcome::Cut) {
                cut.push_back(&sheet);
            } else if (outcome == ImportOutcome::Failed) {
                // The workbook is still saved with the other sheets; say which one is missing
                // rather than report a complete workbook.
                ShowMessage("The sheet \"" + sheet.m_Worksheet->Name() +
                            "\" could not be imported into the Excel workbook");
            }
            ::unlink(sheet.m_Path.c_str());
        }
        // SaveAs replaces a file already at path only once the new workbook is complete, so a
        // failed save keeps the old file.
        if (m_ExcelBook) {
            m_ExcelBook->SaveAs(path, excel::kAccessExclusive);
            m_ExcelBook->Close();
            m_ExcelBook.reset();
        }
    } catch (const excel::AutomationError &e) {
        vexlog::WriteCaught("convert", "saving \"" + path + "\"");
        RemoveSheetFolder();
        // The caller names the workbook and the reason; the reason never names a file of the
        // spreadsheet's own (the sheet files, its temporary files).
        std::string reason = e.code() == excel::ErrorCode::SaveFailed ? e.detail() : std::string(e.what());
        if (reason.rfind(path + ": ", 0) == 0)
            reason.erase(0, path.size() + 2);
        throw excel::AutomationError(excel::ErrorCode::SaveFailed, path + ": " + reason);
    } catch (...) {
        vexlog::WriteCaught("convert", "saving \"" + path + "\"");
        RemoveSheetFolder();
        throw;
    }
    RemoveSheetFolder();
    return CutMessage(path, cut);
}

std::string CGenericWorkBook::CutMessage(const std::string &path, const std::vector<const TextSheet *> &cut)
{
    if (cut.empty())
        return {};
    std::string text = "These sheets of the workbook \"" + path +
                       "\" are cut at the limits of a worksheet (" + std::to_string(kXlsxMaxRows) +
                       " rows, " + std::to_string(kXlsxMaxColumns) +
                       " columns); a conversion to text sheets keeps every row:";
    for (const TextSheet *sheet : cut)
        text += "\n" + (sheet->m_Worksheet ? sheet->m_Worksheet->Name() : sheet->m_ReportedPath) + ": " +
                CutNote(*sheet);
    return text;
}

std::string CGenericWorkBook::CutNote(const TextSheet &sheet)
{
    // The sheet file holds one line per row, the cursor's row the last.
    const long long rows = sheet.m_Row;
    if (rows > kXlsxMaxRows)
        return std::to_string(kXlsxMaxRows) + " of " + std::to_string(rows) + " rows";
    return "the columns beyond " + std::to_string(kXlsxMaxColumns) + " are left out";
}

void CGenericWorkBook::ReleaseExcel()
{
    if (m_ExcelBook) {
        try {
            m_ExcelBook->Close();
        } catch (const excel::AutomationError &) {
            vexlog::WriteCaught("convert", "closing the workbook on release");
        }
        m_ExcelBook.reset();
    }
    m_ExcelApp.reset();
}

} // namespace convert
