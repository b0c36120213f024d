#pragma once

// Empties a workbook when a scope ends, however it ends.
//
// @code
//   CGenericWorkBook workbook;
//   WorkBookClearer clearer(workbook);
//   workbook.Create(WorkBookText);
//   ...                                    // an exception here still clears the workbook
// @endcode

namespace convert {

class CGenericWorkBook;

/// Empties a workbook (CGenericWorkBook::Clear) when the scope ends, however it ends.
class WorkBookClearer {
public:
    explicit WorkBookClearer(CGenericWorkBook &workbook) : m_WorkBook(workbook) {}
    ~WorkBookClearer();
    WorkBookClearer(const WorkBookClearer &) = delete;
    WorkBookClearer &operator=(const WorkBookClearer &) = delete;

private:
    CGenericWorkBook &m_WorkBook;
};

} // namespace convert
