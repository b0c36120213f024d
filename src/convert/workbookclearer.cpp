/*
 * Ties clearing to scope exit; the referenced workbook must outlive the clearer.
 */
#include "convert/workbookclearer.h"

#include "convert/workbook/genericworkbook.h"

namespace convert {

WorkBookClearer::~WorkBookClearer()
{
    m_WorkBook.Clear();
}

} // namespace convert
