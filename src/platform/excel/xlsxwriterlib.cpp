// The functions of libxlsxwriter that xlsxsaver.cpp calls, each a call of the library opened on
// the first save. Their declarations come from the library's header, so every definition here
// is checked against it.

#include "xlsxwriterlib_p.h"

#include "platform/ondemand/ondemand.h"

#include <xlsxwriter.h>

namespace excel {

namespace {

// Hands out the one library object that LoadXlsxWriter and every forwarded function below share,
// so an opening made through one serves the others.
ondemand::SharedLibrary &xlsxWriter()
{
    // A function-local static is constructed on the first call, not at program start, and C++
    // guarantees that threads calling at once construct it only once.
    static ondemand::SharedLibrary library(VEXHAUL_XLSXWRITER_SONAME);
    return library;
}

} // namespace

bool LoadXlsxWriter(std::string &error)
{
    return xlsxWriter().Load(error);
}

} // namespace excel

// These definitions stand outside the namespace because the library's header declares the
// functions globally. Each one gives the result type, the name, the typed parameters and then the
// bare argument names, which must keep the parameters' order. When the header changes a signature,
// change it here too. The saver calls LoadXlsxWriter first and goes on only when it returns true.
ONDEMAND_FORWARD(excel::xlsxWriter(), lxw_workbook *, workbook_new_opt,
                 (const char *filename, lxw_workbook_options *options), (filename, options))
ONDEMAND_FORWARD(excel::xlsxWriter(), lxw_error, workbook_set_properties,
                 (lxw_workbook * workbook, lxw_doc_properties *properties), (workbook, properties))
ONDEMAND_FORWARD(excel::xlsxWriter(), lxw_worksheet *, workbook_add_worksheet,
                 (lxw_workbook * workbook, const char *sheetname), (workbook, sheetname))
ONDEMAND_FORWARD(excel::xlsxWriter(), lxw_error, workbook_close, (lxw_workbook * workbook), (workbook))
ONDEMAND_FORWARD(excel::xlsxWriter(), lxw_error, worksheet_write_number,
                 (lxw_worksheet * worksheet, lxw_row_t row, lxw_col_t col, double number, lxw_format *format),
                 (worksheet, row, col, number, format))
ONDEMAND_FORWARD(excel::xlsxWriter(), lxw_error, worksheet_write_string,
                 (lxw_worksheet * worksheet, lxw_row_t row, lxw_col_t col, const char *string,
                  lxw_format *format),
                 (worksheet, row, col, string, format))
ONDEMAND_FORWARD(excel::xlsxWriter(), lxw_error, worksheet_set_column,
                 (lxw_worksheet * worksheet, lxw_col_t first_col, lxw_col_t last_col, double width,
                  lxw_format *format),
                 (worksheet, first_col, last_col, width, format))
ONDEMAND_FORWARD(excel::xlsxWriter(), char *, lxw_strerror, (lxw_error error_num), (error_num))
