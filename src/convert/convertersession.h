#pragma once

// The request skeleton the converter families share: run the writers of one workbook with a
// wait cursor and a busy window, compose the workbook's base name from the measurement's name
// parts, save a workbook without letting a save failure end the request (a failed request
// discards it instead: CGenericWorkBook::Discard), and empty the workbook afterwards. Also the
// overload mark and duration text the converters and overviews write alike. The reader comes
// from the request (conversionrequest.h).
//
// @code
//   WaitCursor waitCursor;
//   const OneWorkBook book{ComposeMeasName(*request.reader, "") + "_FFT", "FFT workbook", ""};
//   return WriteOneWorkBook(request, book, [&](CGenericWorkBook &workbook, CProgressWnd &busy) {
//       ...                                            // the sheets
//       return true;                                   // false: discard, save nothing
//   });                                                // "File save error" when a writer throws
// @endcode

#include "platform/measreader/measreader.h"

#include <functional>
#include <string>

class CProgressWnd;

namespace convert {

class CGenericWorkBook;
struct ConversionRequest;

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

/// @p folder without trailing '/' (a lone "/" stays).
std::string TrimTrailingSeparators(std::string folder);

/// Makes @p name usable as a file name: '\\' becomes '_', ':' becomes '.', and every other
/// character that IsValidFileNameChar rejects (the path separator among them) becomes '_'.
std::string SanitizeMeasName(std::string name);

/// The measurement name of a workbook: each non-empty name part of the reader followed by "_",
/// then @p tail; the result made usable as a file name (SanitizeMeasName).
///
/// @param reader        the open reader (GetMeasName)
/// @param tail          e.g. "GLOBAL" or "Ch2-GLOBAL"; may be empty
/// @param dropFinalUnderscore  drop a final "_" (left when @p tail is empty)
std::string ComposeMeasName(const FileInterface_T &reader, const std::string &tail,
                            bool dropFinalUnderscore = true);

/// True when the selected report object holds at least one marker of the overload type.
bool HasOverloadMarker(FileInterface_T &reader);

/// "(h:m:s.ms)" of @p duration, without leading zeros.
std::string UnpaddedDurationText(const dur_t &duration);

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
