#pragma once

// Calendar arithmetic on the reader's time records.

#include "platform/measreader/measreader.h"

#include <cstdint>

namespace measreader {

int64_t durationMs(const dur_t &d);
/// @p t moved by @p ms milliseconds (either sign), across days, months and years.
vex_time_t addMs(const vex_time_t &t, int64_t ms);

} // namespace measreader
