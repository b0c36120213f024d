#pragma once

// Text import of the in-process spreadsheet: a query table that takes a delimited text file
// into a worksheet, and the line splitting and number recognition it uses, testable on text.
//
// An import checks the file and keeps it for the save (StagedText); the save reads its cells
// once, with ReadStagedCells, straight into the workbook file.

#include "excel.h"
#include "workbook_p.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace excel {

/// Splits @p line (without its line end) into @p fields.
///
/// A field starting with the qualifier runs to the next lone qualifier (a doubled one stands
/// for itself) and may hold delimiters; what follows the closing qualifier up to the next
/// delimiter is kept.
void SplitTextLine(std::string_view line, const ImportOptions &options, std::vector<std::string> &fields);

/// True when @p field is wholly a number written with @p decimalSeparator (an optional sign,
/// digits, optionally the separator and more digits; blanks around it allowed).
///
/// @param value receives the number
bool ParseNumber(std::string_view field, std::string_view decimalSeparator, double &value);

/// @p bytes as UTF-8: unchanged when they are valid UTF-8, else read as Latin-1.
std::string ToUtf8(std::string_view bytes);

/// Which bytes delimit fields.
struct Delimiters {
    explicit Delimiters(const ImportOptions &o)
    {
        is[static_cast<unsigned char>('\t')] = o.tab;
        is[static_cast<unsigned char>(';')] = o.semicolon;
        is[static_cast<unsigned char>(',')] = o.comma;
        is[static_cast<unsigned char>(' ')] = o.space;
    }
    bool is[256] = {};
};

/// Calls @p take(field) for each field of @p line, as SplitTextLine splits it; a field is a view
/// into @p line, or into @p scratch for a qualified one.
template <class F>
void ForEachField(std::string_view line, const ImportOptions &options, const Delimiters &delimiters,
                  std::string &scratch, F &&take)
{
    std::size_t i = 0;
    const std::size_t n = line.size();
    if (n == 0)
        return;
    const auto isDelimiter = [&](char c) { return delimiters.is[static_cast<unsigned char>(c)]; };
    while (true) {
        if (options.qualifier && i < n && line[i] == options.qualifier) {
            scratch.clear();
            ++i;
            while (i < n) {
                if (line[i] == options.qualifier) {
                    if (i + 1 < n && line[i + 1] == options.qualifier) {
                        scratch += options.qualifier;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                scratch += line[i++];
            }
            const std::size_t start = i;
            while (i < n && !isDelimiter(line[i]))
                ++i;
            scratch.append(line.substr(start, i - start));
            take(std::string_view(scratch));
        } else {
            const std::size_t start = i;
            while (i < n && !isDelimiter(line[i]))
                ++i;
            take(line.substr(start, i - start));
        }
        if (i >= n)
            return;
        ++i; // the delimiter
        if (options.consecutive) {
            while (i < n && isDelimiter(line[i]))
                ++i;
        }
        if (i >= n && options.consecutive)
            return;
    }
}

/// What the import of a text file found.
struct StagingResult {
    StagedText text;
    /// Lines of the file from the first row read on.
    uint64_t linesInFile = 0;
    /// True when lines or fields lie beyond the last row or column of the worksheet.
    bool overflows = false;
};

/// Checks the text file @p path for an import at (@p row, @p column) of a worksheet of @p book
/// and keeps it for the save: its bytes in memory when it is small and @p book holds little in
/// memory so far; else under a second name in the book's kept folder (made now when it has
/// none) when it can have one there, else open. Raises FileNotFound when it cannot be read.
StagingResult StageTextFile(BookState &book, const std::string &path, const ImportOptions &options,
                            long startRow, uint32_t row, uint32_t column);

/// The file of a staged text, open while its cells are read (opened again from its second name,
/// closed with this object), and whether it is still the file imported. A text held in memory
/// has no file here (Fd() is -1) and no error.
class OpenStagedText {
public:
    explicit OpenStagedText(const StagedText &text);
    ~OpenStagedText();
    OpenStagedText(const OpenStagedText &) = delete;
    OpenStagedText &operator=(const OpenStagedText &) = delete;
    int Fd() const { return m_Fd; }
    /// The empty text when the file is still the one imported, else why not.
    const std::string &Error() const { return m_Error; }

private:
    int m_Fd = -1;
    bool m_IsOwned = false;
    std::string m_Error;
};

/// The lines of an open file, read from its start in large pieces, or of text in memory; each
/// line keeps its line end.
class TextLines {
public:
    TextLines(int fd, uint64_t size);
    /// The lines of @p text, which must outlive this object.
    explicit TextLines(std::string_view text);
    /// The next line, valid until the next call; false at the end or when reading failed.
    bool Next(std::string_view &line);
    bool Failed() const { return m_Failed; }

private:
    int m_Fd;
    uint64_t m_Offset = 0;
    uint64_t m_Left;
    std::vector<char> m_Buffer;
    /// The text in memory, or null when the lines come from m_Fd.
    const char *m_Memory = nullptr;
    std::size_t m_At = 0;
    std::size_t m_End = 0;
    bool m_Failed = false;
};

/// Reads the cells of @p text in order: @p number(row, column, value, shownWidth) and
/// @p textCell(row, column, utf8) for each non-empty field.
///
/// @return the empty text, or why the file could not be read
template <class NumberCell, class TextCell>
std::string ReadStagedCells(const StagedText &text, const BookSettings &settings, NumberCell &&number,
                            TextCell &&textCell);

/// True when @p field holds only bytes below 0x80.
bool IsAscii(std::string_view field);

template <class NumberCell, class TextCell>
std::string ReadStagedCells(const StagedText &text, const BookSettings &settings, NumberCell &&number,
                            TextCell &&textCell)
{
    const OpenStagedText file(text);
    if (!file.Error().empty())
        return file.Error();
    TextLines lines = text.inMemory ? TextLines(std::string_view(text.bytes)) : TextLines(file.Fd(), text.size);
    const Delimiters delimiters(text.options);
    std::string scratch;
    std::string converted;
    long lineNumber = 0;
    uint64_t taken = 0;
    uint32_t row = text.row;
    std::string_view line;
    while (taken < text.rows && lines.Next(line)) {
        ++lineNumber;
        if (lineNumber < text.startRow)
            continue;
        ++taken;
        if (!line.empty() && line.back() == '\n')
            line.remove_suffix(1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        uint32_t column = text.column;
        ForEachField(line, text.options, delimiters, scratch, [&](std::string_view field) {
            if (column > settings.maxColumns)
                return;
            double value = 0.0;
            if (field.empty()) {
                // an empty field leaves its cell empty
            } else if (ParseNumber(field, settings.decimalSeparator, value)) {
                number(row, static_cast<uint16_t>(column), value, field.size());
            } else if (IsAscii(field)) {
                textCell(row, static_cast<uint16_t>(column), field);
            } else {
                converted = ToUtf8(field);
                textCell(row, static_cast<uint16_t>(column), std::string_view(converted));
            }
            ++column;
        });
        ++row;
    }
    if (lines.Failed() || taken < text.rows)
        return "the imported text could not be read back";
    return {};
}

class TextQueryTable : public QueryTable {
public:
    TextQueryTable(std::shared_ptr<BookState> book, std::shared_ptr<SheetState> sheet, std::string path,
                   int row, int column);
    void Put(QueryTableProperty property, int value) override;
    void Refresh() override;
    void Delete() override;

private:
    void RequireUsable() const;

    std::shared_ptr<BookState> m_Book;
    std::shared_ptr<SheetState> m_Sheet;
    std::string m_Path;
    int m_Row;
    int m_Column;
    ImportOptions m_Options;
    int m_StartRow = 1;
    int m_ParseType = 1;
    bool m_IsDeleted = false;
};

} // namespace excel
