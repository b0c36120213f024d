#pragma once

// What the converter families and their overviews read and write alike: loads that report
// failure instead of leaving stale values, the trigger time and overload mark of a report
// object, the reader's error codes as messages, and the saving of an overview workbook.
//
// @code
//   using namespace readerloads;
//   const auto values = LoadFunction(reader, CFunction(5, 0, 2), 4);  // empty when it fails
//   WriteValue(workbook, row, 3, ValueAt(values, 2));     // the cell stays empty without one
// @endcode

#include "convert/workbook/genericworkbook.h"
#include "platform/measreader/measreader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace convert {

namespace readerloads {

/// True when limits of spreadsheets older than version 12 apply to @p workbook.
bool IsOldSpreadsheet(const CGenericWorkBook &workbook, int kind);

/// Loads @p periods periods of the current function from @p first into a buffer of @p floats
/// values (filled with the missing value first).
///
/// @return the values; empty when the load failed or the size makes no sense
std::optional<std::vector<float>> Load(FileInterface_T &reader, int first, int periods, long long floats);

/// Makes @p function current and loads period 0 of it (@p floats values).
std::optional<std::vector<float>> LoadFunction(FileInterface_T &reader, const CFunction &function,
                                               long long floats);

/// The selected report object's local trigger time as "(y/m/d h:m:s.ms)", without leading
/// zeros; empty when the reader has none.
std::string TrigTimeText(const FileInterface_T &reader);

/// True when the selected report object holds an overload marker.
bool IsOverloaded(FileInterface_T &reader);

/// Element @p index of @p values, or nothing when the index lies outside.
std::optional<float> ValueAt(const std::optional<std::vector<float>> &values, long long index);

/// Writes @p value at (row, column) when there is one; the cell stays empty otherwise.
void WriteValue(CGenericWorkBook &workbook, int row, int column, const std::optional<float> &value);

/// Saves an overview workbook as m_Folder + "/" + m_BaseName + its extension, then empties it.
///
/// @return the ConversionResult text; the empty text when no sheet holds data (after a message
///         saying so) or when the save failed (after "File save error")
std::string SaveOverview(CGenericWorkBook &workbook);

/// Shows "<format>" with the low 16 bits of a reader result, as the reports do for their
/// channel and function errors.
void ShowReaderError(const char *format, int result);

} // namespace readerloads

} // namespace convert
