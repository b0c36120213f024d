#pragma once

// Folders that only this user may change, and paths judged below such a folder without
// following symbolic links. The transfer cache is one: instruments write into it and the
// program later copies, moves and trashes what it finds there, so nobody else may plant files
// or links in it.
//
// @code
//   if (!common::CreatePrivateDirectoryPath(cache)) ...       // missing folders made 0700
//   std::string why = common::PrivateFolderProblem(cache);     // empty: private
//   if (common::LinkFreeBelow(cache, cache + "/VEX412/MEAS") != 0) ... // a link or a file on the way
// @endcode

#include <string>
#include <vector>

namespace common {

/// Creates the folder @p path and its missing parents, each new one with mode 0700; true when
/// @p path is a folder afterwards.
bool CreatePrivateDirectoryPath(const std::string &path);

/// Why @p folder cannot serve as a private folder; empty when it can.
///
/// The folder (links followed) must be owned by this user and writable by nobody else; every
/// folder above it must be owned by this user or by root, and one that others may write must
/// keep its entries to their owners (sticky), as /tmp does. The text names the folder.
std::string PrivateFolderProblem(const std::string &folder);

/// Whether every existing component of @p path below @p folder is a real folder (no symbolic
/// link) and, when @p path exists, it is a folder or a regular file itself.
///
/// @p path must be @p folder or lie below it by its text; "." and ".." components count as
/// leaving it. Components that do not exist yet are fine: whatever is created there later is
/// created inside the checked folders.
///
/// @return 0; ELOOP for a link, ENOTDIR for a component that is no folder, EXDEV for a path
///         that is not below @p folder, or the errno value of a failed check
int LinkFreeBelow(const std::string &folder, const std::string &path);

/// The names of the entries of the open folder @p folder (without "." and ".."), sorted; empty
/// when it cannot be read. @p folder stays open and its read position is left alone.
std::vector<std::string> EntryNames(int folder);

} // namespace common
