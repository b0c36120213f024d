#pragma once

// The base names of the workbooks a conversion writes, composed from the measurement's name
// parts and made usable as file names.
//
// @code
//   ComposeMeasName(reader, "Ch2-GLOBAL");    // "Plant_Pump_3_Ch2-GLOBAL"
//   SanitizeMeasName("a:b/c");                 // "a.b_c"
// @endcode

#include "platform/measreader/measreader.h"

#include <string>

namespace convert {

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

} // namespace convert
