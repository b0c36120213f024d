#pragma once

// Opening the files of an overview one by one. The selection was made before the overview
// runs: a file may have been removed or swapped for a FIFO, a device or a folder meanwhile. Such
// a file is named and left out; the other files still make the overview.
//
// @code
//   for (const FILE_ID &item : files) {
//       std::unique_ptr<FileInterface_T> reader = OpenOverviewFile(UnescapeListText(item.m_Path));
//       if (!reader)
//           continue;   // the user has been told
//       ...
//   }
// @endcode

#include "platform/measreader/measreader.h"

#include <memory>
#include <string>

namespace convert {

/// The reader of @p path, or null when the file cannot be read: then a warning names the file
/// ("The file /data/b.vbf cannot be read; the overview leaves it out.").
std::unique_ptr<FileInterface_T> OpenOverviewFile(const std::string &path);

} // namespace convert
