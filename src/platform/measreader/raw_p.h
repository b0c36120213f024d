#pragma once

// Opening raw Vex407 and Vex412 files through the reader: their seven-byte header tells the
// family; a Vex412 level file's global levels become channel 1, report object GLOBAL.

#include "platform/measreader/parse_p.h"

#include <memory>

namespace measreader {

/// When the file open on @p fd is a raw Vex407 or Vex412 file, fills @p file (and @p values with
/// the decoded levels) and returns true; false when it is not one. The file is read through a
/// stream of its own over @p fd, never opened again. A Vex412 file whose level data cannot be
/// read still opens, with a channel 1 that holds no report object.
bool openRawFile(int fd, ParsedFile &file, std::unique_ptr<ValueSource> &values);

} // namespace measreader
