#pragma once

// What the level overview builders share: the texts of a row and the finishing of a workbook
// (sorted data rows, saved under the overview's name).

#include "convert/workbook/genericworkbook.h"
#include "platform/measreader/measreader.h"

#include <string>
#include <vector>

namespace overview {

/// "(yy/mm/dd hh:mm:ss.ms)" of a trigger time; the text the data rows are sorted by.
std::string TriggerTimeText(const vex_time_t &time);
/// The reader's trigger time as TriggerTimeText; "" when the reader has none.
std::string TriggerTimeText(FileInterface_T &reader);

/// The value of the reader's current function in @p period (counted from the trigger; the
/// first by default), or -101 (written "-") when the load fails.
double LoadSingleValue(FileInterface_T &reader, int period = 0);

/// The functions' header texts (no arrays, no percentile levels), each set on @p reader first.
std::vector<std::string> FunctionTexts(FileInterface_T &reader, const std::vector<CFunction> &functions);

/// Closes the sheets, sorts rows headingLines + 1 .. lastRow of sheet @p sortedSheet (0: none)
/// by their "Date" column, saves the workbook as folder + "/" + baseName (blanks and dots made
/// "_") + extension and clears it.
///
/// @return the ConversionResult text; "" when saving failed (after "File save error")
std::string FinishOverview(convert::CGenericWorkBook &book, int sortedSheet, int headingLines, int lastRow);

} // namespace overview
