#pragma once

// Saving a conversion's workbooks: a save failure is told ("File save error") instead of ending
// the request, and an overview that holds no sheet is not saved.
//
// @code
//   const std::string result = SaveWorkBook(workbook, "_423");   // "" after "File save error"
//   if (OverviewHoldsSheets(overview))
//       result = SaveWorkBook(overview, "");
// @endcode

#include <string>

namespace convert {

class CGenericWorkBook;

/// Shows "File save error" for the exception being handled (call it inside a catch block): for a
/// workbook that could not be saved, followed by the workbook and the reason
/// ("File save error: /data/m_GLOBAL.xlsx: No space left on device").
void ShowFileSaveError();

/// Saves @p workbook as m_Folder + "/" + m_BaseName (its blanks and full stops made underscores)
/// + @p suffix + its extension.
///
/// @return the ConversionResult text; the empty text when the save failed, after showing
///         "File save error" with the workbook and the reason (ShowFileSaveError)
std::string SaveWorkBook(CGenericWorkBook &workbook, const std::string &suffix);

/// What an overview that made nothing says when nothing else has said why.
constexpr const char *kEmptyOverviewMessage =
    "The overview was not saved: the selected files hold no data for it.";

/// True when at least one sheet of the overview @p workbook has its file. Otherwise the
/// overview holds nothing: this shows why (no data in the selected files, or the sheets that
/// could not be written), discards the workbook and returns false, so no empty workbook is
/// saved and reported.
bool OverviewHoldsSheets(CGenericWorkBook &workbook);

} // namespace convert
