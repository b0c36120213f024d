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

} // namespace common
