#pragma once

// The download of selected instrument items into the transfer folder: one "getfile" request per
// item (plain files of one folder merged into one), after which the selection names the local
// copies that arrived.
//
// @code
//   DownloadOptions options = DownloadOptionsFromHost();
//   if (!DownloadInstrumentFiles(*doc.m_pConnection, doc.m_CopyList, doc.m_ReportList, options))
//       ...                     // a request failed or a name was refused; the user was told
//   for (const FILE_ID &id : doc.m_CopyList) ... UnescapeListText(id.m_Path) ...
// @endcode
//
// Every name that comes from the instrument (its identity, the folder and item names of the
// selection, the paths of a "getfile" reply) is checked first: an empty name, ".", "..", a name
// holding "/" or a path outside the transfer folder is refused with a message, so nothing is
// asked for or listed outside the transfer folder.
//
// @note Runs on the user-interface thread and waits for each reply without processing events.
//       While a "getfile" request is outstanding every other sender to the instrument (the
//       polling pass) waits.

#include "common/fileid.h"

#include <string>
#include <vector>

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

/// Downloads every item of @p copyList from @p instrument and replaces the list by the local
/// copies (escaped PC paths; second text the instrument's identity, third text the instrument
/// folder that held the item or empty). @p reportList holds the escaped names of the list rows
/// in the order of @p copyList; plain files of one folder are merged into one request.
///
/// @return false when a request was answered "ERROR" or "CANCELED" (the user is told "File
///         transfer canceled") or a name was refused; true otherwise, also when the list names a
///         PC item first (then nothing is requested and the list stays)
bool DownloadInstrumentFiles(CVexInstrument &instrument, FileIdList &copyList, std::vector<std::string> &reportList,
                             const DownloadOptions &options);

/// True when @p name (unescaped) can name a file or folder inside another: not empty, not "."
/// or "..", no "/" or NUL, and no "." or ".." between backslashes.
bool IsSafeInstrumentName(const std::string &name);
