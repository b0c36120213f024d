#pragma once

// Opening a file that came from outside (a path the user, a client, a template or a folder
// listing named) for reading: only a regular file is opened, and the open never blocks. A
// named pipe would otherwise wait for a writer for ever, and a device such as /dev/zero or
// /dev/urandom never ends.
//
// @code
//   const int fd = common::OpenRegularFile(path);        // -1: errno says why
//   FILE *file = common::OpenRegularStream(path);        // "rb"; nullptr: errno says why
// @endcode
//
// Links are followed: the file system decides what the path names, not its text.

#include <cerrno>
#include <cstdio>
#include <string>

namespace common {

/// The errno value of a path that names no regular file (a pipe, a device, a socket, a folder).
constexpr int kNotRegularFile = EINVAL;

/// Opens @p path read-only when it names a regular file, without blocking.
///
/// @return the descriptor (close-on-exec; the caller closes it), or -1 with errno set
///         (kNotRegularFile for anything but a regular file)
int OpenRegularFile(const std::string &path);

/// OpenRegularFile as a binary stdio stream; nullptr with errno set. The caller closes it.
std::FILE *OpenRegularStream(const std::string &path);

/// Why @p path names no regular file that can be read, said for a message ("it is a folder, not
/// a file"); the empty text when it names one. Tells a folder, a named pipe, a socket, a device,
/// a missing file, a file that may not be read and a folder on the path that may not be
/// entered apart, so a user learns what to mend. Opens nothing that could block.
///
/// @code
///   const std::string why = common::WhyNoReadableFile("/tmp");  // "it is a folder, not a file"
///   if (!why.empty()) ShowMessage("Cannot convert /tmp: " + why + ".");
/// @endcode
std::string WhyNoReadableFile(const std::string &path);

} // namespace common
