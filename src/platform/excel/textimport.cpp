/*
 * Turns delimited text files into worksheet cells through a query table that first collects
 * options and then imports. Put checks and stores each setting, and Refresh stages the file with
 * those settings. A sheet's first import stays staged until the save, while a further one makes
 * readCells merge both into the sheet's data. The helpers for splitting, number recognition and
 * UTF-8 conversion are shared with the cell reader, so cells come out alike whether they are read
 * at the save or at a merge.
 */
#include "textimport_p.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace excel {

namespace {

// Values Put accepts for the text qualifier; it maps them to '"', '\'' and 0, where 0 turns
// qualifier handling off in ForEachField.
constexpr int kQualifierDoubleQuote = 1;
constexpr int kQualifierSingleQuote = 2;
constexpr int kQualifierNone = -4142;
// The one parse type Refresh imports. Put stores other values without complaint, so a wrong one
// surfaces at Refresh.
constexpr int kParseDelimited = 1;

bool isValidUtf8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t extra = 0;
        // The lead byte fixes how many continuation bytes must follow. 0x80 to 0xC1 cannot start a
        // character: they are continuation bytes or would encode ASCII in two bytes.
        if (c < 0x80)
            extra = 0;
        else if (c >= 0xC2 && c <= 0xDF)
            extra = 1;
        else if (c >= 0xE0 && c <= 0xEF)
            extra = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            extra = 3;
        else
            return false;
        // i + extra is the index of the sequence's last byte, so a sequence cut off by the end is
        // refused before s[i + k] is read: a 0xC3 at index 4 of 5 bytes gives 4 + 1 >= 5.
        if (extra > 0 && i + extra >= s.size())
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += extra + 1;
    }
    return true;
}

} // namespace

namespace {

bool isAsciiText(std::string_view text)
{
    for (unsigned char c : text) {
        if (c >= 0x80)
            return false;
    }
    return true;
}

/// The cells of @p text, read now.
SheetData readCells(const StagedText &text, const BookSettings &settings, const std::string &path)
{
    SheetData data;
    // Cells are collected in a local object, so when reading fails midway the exception discards
    // them and the caller's sheet gets no partial import.
    const std::string error = ReadStagedCells(
        text, settings,
        [&](uint32_t row, uint16_t column, double value, std::size_t width) {
            data.AppendNumber(row, column, value, width);
        },
        [&](uint32_t row, uint16_t column, std::string_view field) { data.AppendText(row, column, field); });
    if (!error.empty())
        throw AutomationError(ErrorCode::FileNotFound, path + ": " + error);
    return data;
}

} // namespace

bool IsAscii(std::string_view field)
{
    return isAsciiText(field);
}

void SplitTextLine(std::string_view line, const ImportOptions &options, std::vector<std::string> &fields)
{
    // An empty line leaves the list empty, not with one empty field. With comma as delimiter, "a,"
    // gives "a" and an empty field, but just "a" when consecutive delimiters are merged.
    fields.clear();
    std::string scratch;
    // Each field must be copied here: a qualified one is a view into scratch, which the next
    // qualified field overwrites.
    ForEachField(line, options, Delimiters(options), scratch,
                 [&](std::string_view field) { fields.emplace_back(field); });
}

// Scans the whole field by hand before converting it, so forms that from_chars would take but an
// import should keep as text, such as "1e5" or "inf", are refused. A false result makes
// ReadStagedCells store the field as text.
bool ParseNumber(std::string_view field, std::string_view decimalSeparator, double &value)
{
    const std::size_t first = field.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return false;
    // A character other than a blank exists at this point, so the trimmed field has at least one
    // character and field[0] below is valid.
    field = field.substr(first, field.find_last_not_of(' ') - first + 1);
    std::size_t i = 0;
    const bool plus = field[0] == '+';
    if (field[0] == '-' || plus)
        ++i;
    // Digits on both sides of the separator are counted together, so ".5" and "5." pass while "-"
    // and "." fail.
    std::size_t digits = 0;
    while (i < field.size() && field[i] >= '0' && field[i] <= '9') {
        ++i;
        ++digits;
    }
    const std::size_t separatorAt = i;
    const bool hasSeparator =
        !decimalSeparator.empty() && field.substr(i, decimalSeparator.size()) == decimalSeparator;
    if (hasSeparator) {
        i += decimalSeparator.size();
        while (i < field.size() && field[i] >= '0' && field[i] <= '9') {
            ++i;
            ++digits;
        }
    }
    // Anything left over disqualifies the field: with "," as separator, "1.5" stops at the '.' and
    // stays text.
    if (digits == 0 || i != field.size())
        return false;
    // The number as the C locale writes it: a leading "-" only, a '.' for the separator.
    if (!plus && (!hasSeparator || decimalSeparator == ".")) {
        // The common case is converted in place, without building a string. A value outside the
        // range of double sets ec, so the field is reported as no number.
        const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
        return ec == std::errc() && end == field.data() + field.size();
    }
    // from_chars takes neither a leading '+' nor a separator other than '.', so the number is
    // rebuilt: "+1,5" with "," has separatorAt 2 and becomes "1" + "." + "5".
    std::string plain;
    plain.reserve(field.size());
    plain.append(field.substr(plus ? 1 : 0, separatorAt - (plus ? 1 : 0)));
    if (hasSeparator) {
        plain += '.';
        plain.append(field.substr(separatorAt + decimalSeparator.size()));
    }
    const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    return ec == std::errc() && end == plain.data() + plain.size();
}

std::string ToUtf8(std::string_view bytes)
{
    if (isValidUtf8(bytes))
        return std::string(bytes);
    std::string out;
    // Each Latin-1 byte grows to at most two bytes, so this reservation suffices for the whole
    // loop.
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // The top two bits go into the lead byte and the low six into the continuation byte:
            // 0xE9 becomes 0xC3 0xA9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

TextQueryTable::TextQueryTable(std::shared_ptr<BookState> book, std::shared_ptr<SheetState> sheet,
                               std::string path, int row, int column)
    : m_Book(std::move(book)), m_Sheet(std::move(sheet)), m_Path(std::move(path)), m_Row(row),
      m_Column(column)
{
}

// The closed workbook is reported ahead of the deleted table when both apply.
void TextQueryTable::RequireUsable() const
{
    m_Book->RequireOpen();
    if (m_IsDeleted)
        throw AutomationError(ErrorCode::BadArgument, "the query table was deleted");
}

// Each value is checked before it is stored, so a rejected one leaves the earlier setting in
// place. Settings take effect at the next Refresh.
void TextQueryTable::Put(QueryTableProperty property, int value)
{
    using P = QueryTableProperty;
    RequireUsable();
    const auto requireBool = [&] {
        if (value != 0 && value != 1)
            throw AutomationError(ErrorCode::BadArgument,
                                  std::string(PropertyName(property)) + " = " + std::to_string(value));
    };
    switch (property) {
    case P::TextFileTabDelimiter:
        requireBool();
        m_Options.tab = value != 0;
        break;
    case P::TextFileSemicolonDelimiter:
        requireBool();
        m_Options.semicolon = value != 0;
        break;
    case P::TextFileCommaDelimiter:
        requireBool();
        m_Options.comma = value != 0;
        break;
    case P::TextFileSpaceDelimiter:
        requireBool();
        m_Options.space = value != 0;
        break;
    case P::TextFileConsecutiveDelimiter:
        requireBool();
        m_Options.consecutive = value != 0;
        break;
    case P::TextFileTextQualifier:
        if (value == kQualifierDoubleQuote)
            m_Options.qualifier = '"';
        else if (value == kQualifierSingleQuote)
            m_Options.qualifier = '\'';
        else if (value == kQualifierNone)
            m_Options.qualifier = 0;
        else
            throw AutomationError(ErrorCode::BadArgument, "TextFileTextQualifier = " + std::to_string(value));
        break;
    case P::TextFileStartRow:
        if (value < 1)
            throw AutomationError(ErrorCode::BadArgument, "TextFileStartRow = " + std::to_string(value));
        m_StartRow = value;
        break;
    case P::TextFileParseType:
        m_ParseType = value;
        break;
    case P::FieldNames:
    case P::RowNumbers:
    case P::FillAdjacentFormulas:
    case P::PreserveFormatting:
    case P::RefreshOnFileOpen:
    case P::AdjustColumnWidth:
    case P::TextFilePromptOnRefresh:
    case P::BackgroundQuery:
        // Column widths are always fitted at save time; the rest has no effect on an
        // import that runs once, in the foreground, without a prompt.
        requireBool();
        break;
    case P::RefreshStyle:
    case P::RefreshPeriod:
    case P::TextFilePlatform:
        if (value < 0)
            throw AutomationError(ErrorCode::BadArgument,
                                  std::string(PropertyName(property)) + " = " + std::to_string(value));
        break;
    }
}

void TextQueryTable::Refresh()
{
    RequireUsable();
    if (m_ParseType != kParseDelimited)
        throw AutomationError(ErrorCode::BadArgument, "only delimited text is imported");
    // Staging comes before any change to the sheet, so a file that cannot be read leaves the sheet
    // as it was.
    StagingResult staging = StageTextFile(*m_Book, m_Path, m_Options, m_StartRow, static_cast<uint32_t>(m_Row),
                                          static_cast<uint32_t>(m_Column));
    SheetState &sheet = *m_Sheet;
    if (!sheet.staged && sheet.data.IsEmpty() && sheet.data.Failure().empty()) {
        // The usual case, one import per worksheet: its cells are read once, at the save.
        sheet.staged = std::move(staging.text);
    } else {
        // Another import into the same worksheet: the cells are merged now, the later import
        // winning a cell that both fill.
        if (sheet.staged) {
            // The earlier import goes into the data first, since the later Overlay must win shared
            // cells. Its staged text is dropped after a successful read; keeping it would leave
            // the same cells both staged and merged.
            SheetData earlier = readCells(*sheet.staged, m_Book->settings, m_Path);
            sheet.staged.reset();
            sheet.data.Overlay(std::move(earlier));
        }
        sheet.data.Overlay(readCells(staging.text, m_Book->settings, m_Path));
    }
    // Raised after the cells are stored, so the part that fits stays in the sheet even though the
    // caller gets an error.
    if (staging.overflows) {
        // Missing rows take precedence in the message; when all 10 of 10 lines were taken, the
        // overflow must lie in the columns.
        const std::string detail =
            staging.linesInFile > staging.text.rows
                ? std::to_string(staging.text.rows) + " of " + std::to_string(staging.linesInFile) + " rows"
                : "fields beyond column " + std::to_string(m_Book->settings.maxColumns);
        throw AutomationError(ErrorCode::TooManyCells, m_Path + ": " + detail);
    }
}

void TextQueryTable::Delete()
{
    RequireUsable();
    // Only the table becomes unusable; cells it imported stay in the sheet, and a second Delete
    // raises an error.
    m_IsDeleted = true;
}

} // namespace excel
