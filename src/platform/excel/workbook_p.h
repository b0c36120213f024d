#pragma once

// The in-process workbook and its worksheets.

#include "excel.h"
#include "sheetdata_p.h"

#include <memory>
#include <string>
#include <vector>

namespace excel {

/// What the application tells each workbook it makes.
struct BookSettings {
    /// Decimal separator that imported numbers are read with.
    std::string decimalSeparator = ".";
    uint32_t maxRows = 1048576;
    uint32_t maxColumns = 16384;
};

struct SheetState {
    std::string name;
    SheetData data;
};

/// Shared by a workbook and its worksheets, so a worksheet knows its siblings' names and
/// whether the workbook is still open.
struct BookState {
    BookSettings settings;
    bool isOpen = true;
    std::vector<std::shared_ptr<SheetState>> sheets;

    /// Raises WorkbookClosed once the workbook is closed.
    void RequireOpen() const;
};

/// Checks @p name as a worksheet name of @p book for @p self (which may keep its own name).
///
/// @return ErrorCode::Ok, or the code of the first rule the name breaks
ErrorCode CheckSheetName(const BookState &book, const SheetState *self, const std::string &name);

class InProcessRange : public Range {
public:
    InProcessRange(int row, int column) : m_Row(row), m_Column(column) {}
    int Row() const override { return m_Row; }
    int Column() const override { return m_Column; }

private:
    int m_Row;
    int m_Column;
};

class InProcessWorksheet : public Worksheet {
public:
    InProcessWorksheet(std::shared_ptr<BookState> book, std::shared_ptr<SheetState> sheet);
    std::string Name() const override;
    void SetName(const std::string &name) override;
    std::shared_ptr<excel::Range> Range(const std::string &cell1) override;
    std::shared_ptr<QueryTable> QueryTablesAdd(const std::string &connection,
                                               const std::shared_ptr<excel::Range> &destination) override;
    void Delete() override;

private:
    /// Raises WorkbookClosed once the workbook is closed, InvalidPointer once the worksheet
    /// was removed.
    void RequireSheet() const;

    std::shared_ptr<BookState> m_Book;
    std::shared_ptr<SheetState> m_Sheet;
};

class InProcessWorkbook : public Workbook {
public:
    explicit InProcessWorkbook(BookSettings settings);
    std::shared_ptr<Worksheet> ActiveSheet() override;
    std::shared_ptr<Worksheet> SheetsAdd() override;
    void SaveAs(const std::string &filename, int accessMode) override;
    void Close() override;

    bool IsOpen() const { return m_Book->isOpen; }

private:
    std::shared_ptr<BookState> m_Book;
    std::shared_ptr<SheetState> m_Active;
};

/// Writes the sheets of @p book as an .xlsx file at @p filename (raises SaveFailed).
void SaveXlsx(const BookState &book, const std::string &filename);

} // namespace excel
