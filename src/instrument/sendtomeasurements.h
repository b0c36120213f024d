#pragma once

// "Send to My Measurements" after the download: the downloaded items are copied from the
// transfer folder into the measurement folder, below a folder named after the instrument's
// identity; the files of Vex575 file instruments are then renamed after the unique instrument
// number their measurement files carry.
//
// @code
//   const DownloadResult downloaded = document.DownloadItems(instrument, selection);  // a value
//   if (!downloaded.stopped)
//       StoreInMeasurementFolder(downloaded.arrived, App().GetHomeFolder(), host.OptionCache());
// @endcode
//
// The identity and the holding folder come from the instrument: a destination that is not a
// plain folder inside the measurement folder is refused, and the name markers are replaced only
// below the measurement folder. A measurement file the reader cannot open keeps the
// instrument's own name (the "VEX575_FILE" form) instead of going to the trash with the staging
// folder, and the user is told which files those are. User-interface thread only.

#include "common/fileid.h"

#include <cstddef>
#include <string>

namespace instrument {

/// What a Send left in the measurement folder.
struct StoredResult {
    /// The staged files of a Vex575 file instrument that went to the trash with the staging
    /// folder because no measurement file was read among them (nothing gave them a name).
    size_t trashed = 0;
    /// The staged files that got their new names in the measurement folder.
    size_t renamed = 0;
};

/// Copies the downloads of @p copyList (escaped local paths, identity, holding folder) into
/// @p home, renames the files of a Vex575 file instrument and, with @p dropCache, moves the
/// downloaded copies to the trash.
///
/// @return what of a Vex575 file instrument's folder was renamed and what went to the trash
StoredResult StoreInMeasurementFolder(const FileIdList &copyList, const std::string &home, bool dropCache);

} // namespace instrument
