#pragma once

// Text import of the in-process spreadsheet: a query table that reads a delimited text file
// into a worksheet, and the line splitting and number recognition it uses, testable on text.

#include "excel.h"
#include "workbook_p.h"

#include <string>
#include <string_view>
#include <vector>

namespace excel {

/// How a text file is split into cells.
struct ImportOptions {
    bool tab = false;
    bool semicolon = false;
    bool comma = false;
    bool space = false;
    /// Runs of delimiters count as one.
    bool consecutive = false;
    /// The text qualifier, or 0 for none.
    char qualifier = '"';
};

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
