#include "genericworkbook.h"

#include "common/appservices.h"
#include "common/messages.h"
#include "convert/workbook/conversionresult.h"
#include "convert/workbook/fixedtext.h"
#include "convert/workbook/outputnames.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <system_error>

namespace convert {

using common::App;

namespace {

/// Highest column and row of spreadsheets before version 12.0, as the writer folds them.
constexpr int kOldMaxColumn = 250;
constexpr int kOldMaxRow = 65535;
constexpr int kMaxDecimals = 10;

/// The field separator that the SeparatorType setting names (compared exactly).
std::string separatorFromSetting(const std::string &type)
{
    if (type == "Tab")
        return "\t";
    if (type == "Comma")
        return ",";
    if (type == "Semicolon" || type.empty())
        return ";";
    return type.substr(0, 1);
}

/// The save path @p path, whose file name ends in @p suffix (the extension with its dot) when
/// the caller followed the rule, with its name made safe; claimed for the command when
/// @p claim (a file is written there), else only made safe (text sheets are the files, the
/// path only names the workbook in the result).
std::string savePathFor(const std::string &path, const std::string &suffix, bool claim)
{
    const bool hasSuffix = path.size() >= suffix.size() &&
                           path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
    const std::string stemPath = hasSuffix ? path.substr(0, path.size() - suffix.size()) : path;
    const std::size_t slash = stemPath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : stemPath.substr(0, slash + 1);
    const std::string stem = slash == std::string::npos ? stemPath : stemPath.substr(slash + 1);
    const std::string extension = hasSuffix ? suffix : std::string();
    return claim ? ClaimOutputPath(folder, stem, extension) : folder + SafeOutputName(stem) + extension;
}

} // namespace

CGenericWorkBook::CGenericWorkBook() = default;

CGenericWorkBook::~CGenericWorkBook()
{
    Clear();
}

void CGenericWorkBook::Create(int kind)
{
    Clear();
    m_Kind = kind;
    if (kind == WorkBookExcel)
        CreateExcel();
    if (kind == WorkBookText)
        m_Extension = "txt";
    m_Quote = App().Separate;
    if (kind == WorkBookText)
        m_Separator = separatorFromSetting(App().SeparatorType);
    else if (kind == WorkBookExcel)
        m_Separator = ";";
    m_Locale = UserNumberLocale();
    NoteNumberFormat();
}

TextSheet *CGenericWorkBook::SheetAt(int index)
{
    if (index < 1 || index > static_cast<int>(m_Sheets.size()))
        return nullptr;
    return &*std::next(m_Sheets.begin(), index - 1);
}

void CGenericWorkBook::InsertSheets(int position, int count)
{
    if (!IsReady() || count < 1)
        return;
    const int before = static_cast<int>(m_Sheets.size());
    position = std::clamp(position, 1, before + 1);
    for (int i = 0; i < count; ++i) {
        const int number = position == before + 1 ? before + 1 + i : position + i;
        TextSheet sheet(m_Kind, m_Separator, m_Quote, "Sheet" + std::to_string(number), m_Locale.decimalSeparator);
        if (m_Kind == WorkBookExcel && !MakeWorksheet(sheet))
            return;
        m_Sheets.insert(std::next(m_Sheets.begin(), position - 1 + i), std::move(sheet));
    }
}

void CGenericWorkBook::SetSheetName(int index, const std::string &name)
{
    if (!IsReady())
        return;
    while (!m_Folder.empty() && m_Folder.back() == '/')
        m_Folder.pop_back();
    TextSheet *sheet = SheetAt(index);
    if (!sheet)
        return;
    // The file name comes from the measurement's names: it is made safe (a "/" in a function
    // name such as "(1/4s)" becomes "_"); the sheet's own name, inside, stays as it is.
    const std::string fileName = m_BaseName + "_" + name;
    if (m_Kind == WorkBookText) {
        const std::string path = ClaimOutputPath(m_Folder + "/", fileName, ".txt");
        sheet->OpenFile(path);
        sheet->m_ReportedPath = path;
        return;
    }
    if (m_Kind != WorkBookExcel)
        return;
    std::string refusal;
    if (!NameWorksheet(*sheet, name, refusal)) {
        sheet->DropFile("Sheet \"" + name + "\": " + refusal);
        sheet->m_Path = name;
        sheet->m_ReportedPath = name;
        return;
    }
    const std::string csvName = SafeOutputName(fileName) + ".csv";
    sheet->m_ReportedPath = m_Folder + "/" + csvName;
    const std::string folder = SheetFolder();
    if (folder.empty()) {
        sheet->DropFile("Sheet \"" + name + "\": no temporary folder for its text file");
        sheet->m_Path = sheet->m_ReportedPath;
        return;
    }
    sheet->OpenFile(folder + "/" + csvName);
}

void CGenericWorkBook::SelectSheet(int index)
{
    if (!IsReady())
        return;
    m_Current = SheetAt(index);
}

void CGenericWorkBook::SetNumberFormat(const std::string &code)
{
    if (!IsReady())
        return;
    if (code == "0") {
        m_NumberFormat = "%d";
        m_Locale.decimals = 0;
    } else if (code == "0.00") {
        m_NumberFormat = "%4.02f";
        m_Locale.decimals = 2;
    } else if (code == "0.000") {
        m_NumberFormat = "%5.03f";
        m_Locale.decimals = 3;
    } else {
        m_NumberFormat = "%3.01f";
        m_Locale.decimals = 1;
    }
    NoteNumberFormat();
}

void CGenericWorkBook::SetDecimals(const std::string &code, int decimals)
{
    if (!IsReady())
        return;
    // The Decimals setting is user input: keep it to what a number cell can sensibly show.
    decimals = std::clamp(decimals, 0, kMaxDecimals);
    if (decimals == 0) {
        SetNumberFormat(code);
        return;
    }
    if (code == "0") {
        m_NumberFormat = "%d";
        m_Locale.decimals = 0;
    } else if (code == "0.0" || code == "0.00" || code == "0.000") {
        m_NumberFormat = "%" + std::to_string(decimals + 3) + "." + std::to_string(decimals) + "f";
        m_Locale.decimals = static_cast<unsigned>(decimals);
    } else {
        m_NumberFormat = "%3.1f";
        m_Locale.decimals = 1;
    }
    NoteNumberFormat();
}

void CGenericWorkBook::NoteNumberFormat()
{
    m_IsIntegerFormat = m_NumberFormat == "%d";
    const std::size_t dot = m_NumberFormat.find('.');
    m_Precision = 1;
    if (dot != std::string::npos)
        std::from_chars(m_NumberFormat.data() + dot + 1, m_NumberFormat.data() + m_NumberFormat.size(),
                        m_Precision);
    m_IsPlainFixed = !m_IsIntegerFormat && static_cast<int>(m_Locale.decimals) == m_Precision &&
                     m_Locale.decimalSeparator == "." && m_Locale.leadingZero != 0;
}

void CGenericWorkBook::MoveCursor(int &row, int &column)
{
    if (!IsReady() || !m_Current || (m_Kind != WorkBookExcel && m_Kind != WorkBookText))
        return;
    const bool folds = m_Kind == WorkBookExcel && m_ExcelVersion < 12.0f;
    column = std::max(column, 1);
    if (folds)
        column = std::min(column, kOldMaxColumn);
    row = std::max(row, 1);
    if (folds)
        row = std::min(row, kOldMaxRow);
    TextSheet &sheet = *m_Current;
    // A cell of an earlier row lands in the cursor's own cell: the cursor never moves back.
    if (row < sheet.m_Row) {
        row = sheet.m_Row;
        column = sheet.m_Column;
    }
    while (sheet.m_Row < row) {
        sheet.EndLine();
        ++sheet.m_Row;
        sheet.m_Column = 1;
        // An .xlsx worksheet holds no more rows: the rest is counted, not staged.
        if (sheet.m_Row == kXlsxMaxRows + 1 && m_Kind == WorkBookExcel)
            sheet.StopWritingLines();
    }
    column = std::max(column, sheet.m_Column);
    while (sheet.m_Column < column) {
        sheet.EndField();
        ++sheet.m_Column;
    }
}

void CGenericWorkBook::SetCellText(int row, int column, std::string_view text)
{
    if (!IsReady() || text.empty())
        return;
    GotoCell(row, column);
    if (!m_Current)
        return;
    // Double quotes would end a quoted field early; sheet texts carry apostrophes instead.
    if (text.find('"') == std::string_view::npos) {
        m_Current->AppendText(text);
        return;
    }
    m_Scratch.assign(text);
    std::replace(m_Scratch.begin(), m_Scratch.end(), '"', '\'');
    m_Current->AppendText(m_Scratch);
}

void CGenericWorkBook::SetCellText(int row, int column, const std::string &text)
{
    SetCellText(row, column, std::string_view(text));
}

void CGenericWorkBook::SetCellText(int row, int column, const char *text)
{
    if (text)
        SetCellText(row, column, std::string_view(text));
}

void CGenericWorkBook::SetCellNumber(int row, int column, double value)
{
    if (!IsReady())
        return;
    GotoCell(row, column);
    if (!m_Current)
        return;
    char text[kFixedTextRoom];
    m_Current->AppendNumber(std::string_view(text, FormatNumber(value, text)));
}

std::size_t CGenericWorkBook::FormatNumber(double value, char *out) const
{
    if (!(value > -100.0) || !std::isfinite(value)) {
        out[0] = '-';
        return 1;
    }
    if (m_IsIntegerFormat) {
        // Truncated toward zero; printed from the double, so values beyond any integer type
        // come out whole instead of overflowing.
        const double whole = std::trunc(value);
        if (whole == 0.0) {
            out[0] = '0';
            return 1;
        }
        const std::size_t n = FixedText(whole, 0, out);
        return n > 0 ? n : (out[0] = '-', 1);
    }
    if (m_IsPlainFixed) {
        const std::size_t n = FixedText(value, m_Precision, out);
        return n > 0 ? n : (out[0] = '-', 1);
    }
    // Round as the number format asks, then show the locale's count of decimals (the same
    // after every choice of a format) with the locale's separator and a leading minus.
    int decimals = m_Precision;
    std::size_t n = FixedText(value, decimals, out);
    if (n == 0) {
        out[0] = '-';
        return 1;
    }
    if (static_cast<int>(m_Locale.decimals) != m_Precision) {
        double rounded = 0.0;
        std::from_chars(out, out + n, rounded);
        decimals = static_cast<int>(std::min<unsigned>(m_Locale.decimals, kMaxDecimals));
        n = FixedText(rounded, decimals, out);
        if (n == 0) {
            out[0] = '-';
            return 1;
        }
    }
    // Fixed notation writes exactly that many decimals after the point, and no point without.
    if (decimals <= 0 || n < static_cast<std::size_t>(decimals) + 2)
        return n;
    char *point = out + n - static_cast<std::size_t>(decimals) - 1;
    if (*point != '.')
        return n;
    const std::string &separator = m_Locale.decimalSeparator;
    if (separator.size() == 1) {
        *point = separator[0];
    } else {
        // A separator of another length: move the decimals to make room.
        const std::size_t at = static_cast<std::size_t>(point - out);
        const std::size_t room = std::min(separator.size(), kFixedTextRoom - n + 1);
        std::memmove(out + at + room, out + at + 1, n - at - 1);
        std::memcpy(out + at, separator.data(), room);
        n = n - 1 + room;
    }
    const std::size_t digits = out[0] == '-' ? 1 : 0;
    if (m_Locale.leadingZero == 0 && point == out + digits + 1 && out[digits] == '0') {
        std::memmove(out + digits, out + digits + 1, n - digits - 1);
        --n;
    }
    return n;
}

void CGenericWorkBook::CloseSheets()
{
    for (TextSheet &sheet : m_Sheets)
        sheet.Close();
}

std::string CGenericWorkBook::GetFileExtension() const
{
    return "." + m_Extension;
}

std::string CGenericWorkBook::Save(const std::string &path, int code)
{
    if (!IsReady())
        return {};
    try {
        return SaveSheets(path);
    } catch (...) {
        // A save that failed keeps nothing of this workbook: the next one made in this object
        // (a converter's statistics after its report) holds only its own sheets.
        for (TextSheet &sheet : m_Sheets)
            sheet.Abandon();
        m_Sheets.clear();
        m_Current = nullptr;
        if (m_Kind == WorkBookExcel)
            DiscardExcelBook();
        throw;
    }
}

std::string CGenericWorkBook::SaveSheets(const std::string &path)
{
    // Only sheets whose file was written are described; the others are reported, so that the
    // result and the last result text never claim a sheet that is not there.
    CloseSheets();
    if (m_Kind == WorkBookExcel)
        RequireSheetFilesWritten(savePathFor(path, "." + m_Extension, false));
    std::vector<const TextSheet *> listed;
    std::string failures;
    for (const TextSheet &sheet : m_Sheets) {
        if (sheet.HasFile())
            listed.push_back(&sheet);
        else if (!sheet.Failure().empty())
            failures += "\n" + sheet.Failure();
    }
    // When no sheet was written, nothing is saved: text sheets are the whole product, and a
    // workbook would hold no sheet of its own.
    const bool nothingSaved = listed.empty() && !failures.empty();
    const std::string extension = m_Kind == WorkBookExcel ? m_Extension : std::string("txt");
    // The name is made safe (and a workbook file kept apart from the other outputs of the
    // command); the result names the file under the name it gets.
    const std::string savePath = savePathFor(path, "." + extension, m_Kind == WorkBookExcel);
    if (!failures.empty())
        ShowMessage("These sheets could not be saved:" + failures, MB_OK | MB_ICONERROR);
    std::vector<const TextSheet *> cut;
    std::string cutMessage;
    if (m_Kind == WorkBookExcel && nothingSaved)
        DiscardExcelBook();
    else if (m_Kind == WorkBookExcel)
        cutMessage = SaveExcel(savePath, cut);
    std::vector<std::string> files;
    for (const TextSheet *sheet : listed) {
        // A sheet the workbook holds only in part is never listed as whole.
        const bool isCut = std::find(cut.begin(), cut.end(), sheet) != cut.end();
        files.push_back(isCut ? sheet->m_ReportedPath + " (cut: " + CutNote(*sheet) + ")"
                              : sheet->m_ReportedPath);
    }
    const ConversionResult result = ConversionResult::FromSavePath(savePath, extension, std::move(files));
    if (!cutMessage.empty())
        ShowMessage(cutMessage, MB_OK | MB_ICONWARNING);
    m_Sheets.clear();
    m_Current = nullptr;
    return nothingSaved ? std::string() : result.ToString();
}

void CGenericWorkBook::Discard()
{
    for (TextSheet &sheet : m_Sheets) {
        if (m_Kind == WorkBookText && !sheet.IsOpen() && sheet.HasFile()) {
            std::error_code ignored;
            std::filesystem::remove(sheet.m_Path, ignored);
        }
        sheet.Abandon();
    }
    Clear();
}

void CGenericWorkBook::Clear()
{
    CloseSheets();
    m_Sheets.clear();
    m_Current = nullptr;
    ReleaseExcel();
    RemoveSheetFolder();
}

} // namespace convert
