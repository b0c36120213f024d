/*
 * Keeps the workbook's sheet list and active sheet, handing out worksheet objects that share the
 * book's state, so closing the book or deleting a sheet through one object is noticed by the
 * others.
 */
#include "workbook_p.h"

#include <algorithm>

namespace excel {

InProcessWorkbook::InProcessWorkbook(BookSettings settings) : m_Book(std::make_shared<BookState>())
{
    m_Book->settings = std::move(settings);
    m_Active = std::make_shared<SheetState>();
    m_Active->name = "Sheet1";
    m_Book->sheets.push_back(m_Active);
}

std::shared_ptr<Worksheet> InProcessWorkbook::ActiveSheet()
{
    m_Book->RequireOpen();
    // When the active sheet was deleted, the first one becomes active.
    if (std::find(m_Book->sheets.begin(), m_Book->sheets.end(), m_Active) == m_Book->sheets.end())
        m_Active = m_Book->sheets.front();
    // front() is valid because the constructor adds a sheet and a worksheet's Delete refuses to
    // remove the last one.
    return std::make_shared<InProcessWorksheet>(m_Book, m_Active);
}

std::shared_ptr<Worksheet> InProcessWorkbook::SheetsAdd()
{
    m_Book->RequireOpen();
    // The first "Sheet%d" that no sheet carries yet; new sheets go after the others.
    auto sheet = std::make_shared<SheetState>();
    // Counting starts after the number of sheets: with "Sheet1" and "Sheet3", "Sheet3" is tried
    // first, is taken, and "Sheet4" results.
    for (int n = static_cast<int>(m_Book->sheets.size()) + 1;; ++n) {
        sheet->name = "Sheet" + std::to_string(n);
        if (CheckSheetName(*m_Book, nullptr, sheet->name) == ErrorCode::Ok)
            break;
    }
    m_Book->sheets.push_back(sheet);
    m_Active = sheet;
    return std::make_shared<InProcessWorksheet>(m_Book, sheet);
}

void InProcessWorkbook::SaveAs(const std::string &filename, int accessMode)
{
    m_Book->RequireOpen();
    if (filename.empty())
        throw AutomationError(ErrorCode::BadArgument, "empty file name");
    SaveXlsx(*m_Book, filename);
}

void InProcessWorkbook::Close()
{
    // A repeated Close does nothing.
    if (!m_Book->isOpen)
        return;
    m_Book->isOpen = false;
    for (const std::shared_ptr<SheetState> &sheet : m_Book->sheets) {
        sheet->staged.reset();
        sheet->data.RemoveAll();
    }
    // Staged texts share this folder, so it is removed once they and the book have let go.
    m_Book->keptFolder.reset();
}

} // namespace excel
