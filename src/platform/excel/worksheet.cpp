/*
 * Implements the worksheet side of the workbook: cell references, sheet names, query table
 * creation and deletion. A worksheet object is a handle on shared sheet state, and most calls
 * first confirm through RequireSheet that the book is open and still lists that sheet. Range turns
 * a reference into the row and column that QueryTablesAdd passes on, with the file path, to a new
 * query table.
 */
#include "textimport_p.h"
#include "workbook_p.h"

#include <QString>

#include <algorithm>

namespace excel {

namespace {

constexpr std::size_t kMaxSheetName = 31;

/// Parses an "A1" style cell reference; false when it is none.
bool parseCell(const std::string &text, int &row, int &column)
{
    std::size_t i = 0;
    long col = 0;
    // Letters are digits in base 26 without a zero, in either case: "AB" gives 1 * 26 + 2 = 28.
    // The bound in the condition ends the loop once the column is too large, so long input cannot
    // overflow col; the row loop does the same.
    while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])) && col <= 16384)
        col = col * 26 + (std::toupper(static_cast<unsigned char>(text[i++])) - 'A' + 1);
    long r = 0;
    const std::size_t digits = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && r <= 1048576)
        r = r * 10 + (text[i++] - '0');
    // Rejects a missing column or row, trailing characters and values outside the sheet, so "A0",
    // "12" and "$A$1" all fail. The outputs are written on success alone.
    if (col < 1 || col > 16384 || i == digits || i != text.size() || r < 1 || r > 1048576)
        return false;
    row = static_cast<int>(r);
    column = static_cast<int>(col);
    return true;
}

} // namespace

void BookState::RequireOpen() const
{
    if (!isOpen)
        throw AutomationError(ErrorCode::WorkbookClosed);
}

ErrorCode CheckSheetName(const BookState &book, const SheetState *self, const std::string &name)
{
    // Length: 1 to 31 characters.
    const std::size_t length = Utf8Length(name);
    // This test must precede the front() and back() calls below, which need a non-empty name.
    if (length == 0)
        return ErrorCode::NameEmpty;
    if (length > kMaxSheetName)
        return ErrorCode::NameTooLong;
    // Characters that sheet references use.
    if (name.find_first_of(":\\/?*[]") != std::string::npos)
        return ErrorCode::NameInvalidCharacter;
    // Apostrophes quote sheet names in references, so none may stand at either end.
    if (name.front() == '\'' || name.back() == '\'')
        return ErrorCode::NameQuoted;
    // Unique within the workbook, case ignored.
    const QString folded = QString::fromStdString(name).toCaseFolded();
    for (const std::shared_ptr<SheetState> &other : book.sheets) {
        // Skipping self lets a sheet change just the case of its own name, "data" to "Data"; a new
        // sheet passes null and is compared with all.
        if (other.get() != self && QString::fromStdString(other->name).toCaseFolded() == folded)
            return ErrorCode::NameTaken;
    }
    return ErrorCode::Ok;
}

InProcessWorksheet::InProcessWorksheet(std::shared_ptr<BookState> book, std::shared_ptr<SheetState> sheet)
    : m_Book(std::move(book)), m_Sheet(std::move(sheet))
{
}

std::string InProcessWorksheet::Name() const
{
    // Works without RequireSheet, so the name can still be read after the sheet is deleted or the
    // book closed.
    return m_Sheet->name;
}

void InProcessWorksheet::RequireSheet() const
{
    m_Book->RequireOpen();
    // Compares the shared state itself, not the name, so a new sheet that reuses a deleted sheet's
    // name does not revive old handles.
    if (std::find(m_Book->sheets.begin(), m_Book->sheets.end(), m_Sheet) == m_Book->sheets.end())
        throw AutomationError(ErrorCode::InvalidPointer, "the worksheet was deleted");
}

void InProcessWorksheet::SetName(const std::string &name)
{
    RequireSheet();
    const ErrorCode code = CheckSheetName(*m_Book, m_Sheet.get(), name);
    if (code != ErrorCode::Ok)
        throw AutomationError(code, name);
    m_Sheet->name = name;
}

std::shared_ptr<excel::Range> InProcessWorksheet::Range(const std::string &cell1)
{
    RequireSheet();
    int row = 0;
    int column = 0;
    if (!parseCell(cell1, row, column))
        throw AutomationError(ErrorCode::BadArgument, cell1);
    return std::make_shared<InProcessRange>(row, column);
}

std::shared_ptr<QueryTable>
InProcessWorksheet::QueryTablesAdd(const std::string &connection,
                                   const std::shared_ptr<excel::Range> &destination)
{
    RequireSheet();
    const std::string prefix = "TEXT;";
    // The prefix is case-sensitive and a path must follow: "TEXT;a.csv" yields "a.csv", while
    // "TEXT;" alone is refused. The file itself is not touched until Refresh.
    if (connection.compare(0, prefix.size(), prefix) != 0 || connection.size() == prefix.size())
        throw AutomationError(ErrorCode::BadArgument, connection);
    if (!destination)
        throw AutomationError(ErrorCode::InvalidPointer);
    return std::make_shared<TextQueryTable>(m_Book, m_Sheet, connection.substr(prefix.size()),
                                            destination->Row(), destination->Column());
}

void InProcessWorksheet::Delete()
{
    RequireSheet();
    // A workbook always keeps one worksheet.
    if (m_Book->sheets.size() == 1)
        throw AutomationError(ErrorCode::BadArgument, "the last worksheet of a workbook cannot be deleted");
    m_Book->sheets.erase(std::find(m_Book->sheets.begin(), m_Book->sheets.end(), m_Sheet));
    // Other handles may keep the sheet state alive, so its staged text and cells are released here
    // instead of with the last handle.
    m_Sheet->staged.reset();
    m_Sheet->data.RemoveAll();
}

} // namespace excel
