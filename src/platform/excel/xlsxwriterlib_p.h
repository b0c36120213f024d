#pragma once

// libxlsxwriter, opened when the first workbook is saved rather than at the program's start
// (a start that saves no workbook never maps it, nor the zip and crypto libraries it brings).
// The library's functions the saver calls are defined in xlsxwriterlib.cpp as calls into it.
//
// @code
//   std::string error;
//   if (!LoadXlsxWriter(error))
//       throw AutomationError(ErrorCode::SaveFailed, filename + ": " + error);
//   lxw_workbook *book = workbook_new_opt(path, &options);   // as declared by <xlsxwriter.h>
// @endcode

#include <string>

namespace excel {

/// Opens libxlsxwriter (once); false with the reason in @p error when it cannot be opened.
bool LoadXlsxWriter(std::string &error);

} // namespace excel
