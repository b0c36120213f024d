#pragma once

// What this process downloaded into the transfer cache. Several running programs of one user
// share the cache, so the clean-up at exit removes only the items this process downloaded and
// that still stand there as it left them; everything else in the cache stays.
//
// @code
//   RememberDownload(localPath);                 // the download, for each item that arrived
//   RemoveRememberedDownloads(cache);            // exit, with OptionCache on
// @endcode
//
// User-interface thread only, except RememberDownload, which the late answer of an abandoned
// request may call from its worker.

#include <string>

namespace instrument {

/// Notes @p path (a file or folder that a download put into the cache) as this process's.
void RememberDownload(const std::string &path);

/// Moves to the trash every remembered item that still lies in @p cache (no symbolic link on the
/// way, the same file or folder that was downloaded) and whose place no other running process
/// uses, then removes the folders of @p cache that this leaves empty, this process's uses of
/// their places and the records nobody uses any more (targetclaims.h), the arrival folders no
/// running process holds (arrivalfolder.h), and the cache itself when nothing else is left.
/// Nothing else in @p cache is touched.
void RemoveRememberedDownloads(const std::string &cache);

/// Forgets every remembered item (tests).
void ForgetRememberedDownloads();

} // namespace instrument
