#pragma once

// The download of selected instrument items into the transfer folder: one "getfile" request per
// item (plain files of one folder merged into one). The selection is left as it was; the result
// names the local copies that arrived and what failed.
//
// @code
//   DownloadOptions options = DownloadOptionsFromHost();
//   const DownloadResult result = DownloadInstrumentFiles(instrument, items, names, options);
//   if (!result)
//       ...                     // a request failed or a name was refused; the user was told
//   for (const FILE_ID &id : result.arrived) ... UnescapeListText(id.m_Path) ...
// @endcode
//
// Every name that comes from the instrument (its identity, the folder and item names of the
// selection, the paths of a "getfile" reply) is checked first: an empty name, ".", "..", a name
// holding "/" or a path outside the transfer folder is refused with a message, so nothing is
// asked for or listed outside the transfer folder.
//
// @note Runs on the user-interface thread and waits for each reply through the installed
//       waiter (replywait.h), so the window repaints and a long wait offers Cancel. While a
//       "getfile" request is outstanding every other sender to the instrument (the polling pass)
//       waits. No wait is without bound: the turn comes within CVexCOM::CommandTimeout(), and a
//       request that gets no answer while nothing arrives in its target for that long is given
//       up as a lost connection. A wait given up or cancelled ends the walk; the user is told.
//       Each request writes into a private folder of its own (arrivalfolder.h) whose content
//       moves into the target once the instrument has answered, so what a request given up
//       still copies when the instrument answers late never replaces a later download of the
//       place, by this process or another; it goes with its folder.
//
// Each instrument folder gets a local folder of its own below the transfer folder: names are
// made valid one by one, and each level is recorded with the instrument place it holds
// (targetclaims.h), so places that come to one local name are numbered apart, across processes
// too; a folder standing there without a record is never taken for a place's own. The
// instrument is given its folder by its real path and opens every level of it without following
// a link; so are the target's levels when what arrived moves there. A folder on the way needs
// only search permission.

#include "common/fileid.h"

#include <string>
#include <vector>

namespace instrument {

class CVexInstrument;
class InstrumentProgress;

struct DownloadOptions {
    /// The folder everything arrives in (created when missing).
    std::string transferFolder;
    /// Existing local copies are replaced (" ,overwrite").
    bool overwrite = true;
    /// Wave files are wanted (else ",skipwave").
    bool transferWav = true;
    /// The progress window; none: no progress is shown.
    InstrumentProgress *progress = nullptr;
};

/// The options of the installed instrument host (transfer folder, OptionCache, TRANSFER575WAV,
/// progress window).
DownloadOptions DownloadOptionsFromHost();

/// What a download brought, and what it did not.
struct DownloadResult {
    /// No request was answered "ERROR" or "CANCELED" and no name was refused.
    bool succeeded = true;
    /// The user stopped the download: the walk ended there, and what follows a download in a
    /// command stops too.
    bool stopped = false;
    /// The local copies that arrived, in request order (escaped PC paths; second text the
    /// instrument's identity, third text the instrument folder that held the item or empty).
    /// When the list asked for named a PC item first, nothing was requested and this is that
    /// list as it was asked for.
    FileIdList arrived;
    /// One line per failed request (the item and the instrument's reason) and per refused name,
    /// as the user was told them.
    std::vector<std::string> failures;
    /// The report names as the requests used them: a merged item's path in place of the names of
    /// the plain files that went in its one request; otherwise the names as given.
    std::vector<std::string> reportList;

    explicit operator bool() const { return succeeded; }
};

/// Downloads every item of @p copyList from @p instrument into the transfer folder.
/// @p reportList holds the escaped names of the list rows in the order of @p copyList; plain
/// files of one folder are merged into one request. Failures are shown to the user ("File
/// transfer canceled" for a failed request) and returned.
///
/// @return the local copies that arrived and what failed; the caller's lists are not changed
DownloadResult DownloadInstrumentFiles(CVexInstrument &instrument, const FileIdList &copyList,
                                       const std::vector<std::string> &reportList,
                                       const DownloadOptions &options);

/// True when @p name (unescaped) can name a file or folder inside another: not empty, not "."
/// or "..", no "/" or NUL, and no "." or ".." between backslashes.
bool IsSafeInstrumentName(const std::string &name);

} // namespace instrument
