#pragma once

// Texts the converters and the overviews write alike: the overload mark of a report object and
// the unpadded duration text.
//
// @code
//   if (HasOverloadMarker(reader))
//       workbook.SetCellText(row, 2, "Overload");
//   UnpaddedDurationText(duration);           // "(1:2:3.40)"
// @endcode

#include "platform/measreader/measreader.h"

#include <string>

namespace convert {

/// True when the selected report object holds at least one marker of the overload type.
bool HasOverloadMarker(FileInterface_T &reader);

/// "(h:m:s.ms)" of @p duration, without leading zeros.
std::string UnpaddedDurationText(const dur_t &duration);

} // namespace convert
