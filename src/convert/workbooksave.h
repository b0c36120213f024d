#pragma once

// Saving a conversion's workbooks: a save failure is told ("File save error") instead of ending
// the request, and an overview that holds no sheet is not saved. Also the one-workbook request
// the families share (WriteOneWorkBook).
//
// @code
//   const std::string result = SaveWorkBook(workbook, "_423");   // "" after "File save error"
//   if (OverviewHoldsSheets(overview))
//       result = SaveWorkBook(overview, "");
// @endcode

#include <functional>
#include <string>

class CProgressWnd;

namespace convert {

class CGenericWorkBook;
struct ConversionRequest;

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

/// The workbook of a converter that writes one workbook per request.
struct OneWorkBook {
    /// The workbook's base name.
    std::string measName;
    /// What the log names when a writer fails ("reverberation workbook").
    const char *what;
    /// Appended to the base name when the workbook is saved (SaveWorkBook).
    std::string suffix;
};

/// Makes @p book in the request's kind and folder, lets @p write fill it under a busy window and
/// saves it.
///
/// @param write  fills the workbook; false when nothing is to be saved (the workbook is discarded
///               without a message)
/// @return the saved workbook's ConversionResult text; empty when @p write answered false, when
///         it threw (the workbook is discarded, the failure logged and "File save error" shown)
///         or when the save failed
std::string WriteOneWorkBook(const ConversionRequest &request, const OneWorkBook &book,
                             const std::function<bool(CGenericWorkBook &, CProgressWnd &)> &write);

} // namespace convert
