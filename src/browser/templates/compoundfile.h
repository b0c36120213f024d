#pragma once

// The compound-file container of connection templates: an OLE structured-storage file whose
// stream "Contents" holds the document's archive. libgsf reads and writes the container, so
// templates stay exchangeable with other writers of the format.
//
// @code
//   std::string bytes;
//   if (ReadContentsStream("/home/u/t.vxr", bytes) == CompoundResult::Ok) ...
//   WriteContentsStream("/home/u/t.vxr", bytes);   // temp file + rename
// @endcode

#include <string>

namespace browser {

enum class CompoundResult {
    Ok,
    CannotOpen,      ///< the file cannot be opened for reading
    NotCompoundFile, ///< the file is not a compound file (or its structure is broken)
    NoContents,      ///< the compound file has no "Contents" stream
    StreamDamaged,   ///< the stream claims more bytes than the file holds or cannot be read whole;
                     ///< the bytes read before the damage are returned
    CannotWrite      ///< the file could not be written
};

/// Name of the stream that holds the archive.
constexpr const char *kContentsStream = "Contents";

/// Reads the "Contents" stream of the compound file at @p path.
///
/// @param path   the file
/// @param bytes  receives the stream (with StreamDamaged, the part read before the damage)
/// @note Nothing is allocated for more than the stream's bytes that can actually be read.
CompoundResult ReadContentsStream(const std::string &path, std::string &bytes);

/// Writes a compound file holding one stream "Contents" with @p bytes.
///
/// The file is written to a temporary file in the same folder and renamed over @p path, so an
/// existing template is replaced only by a complete one.
CompoundResult WriteContentsStream(const std::string &path, const std::string &bytes);

/// Why compound files cannot be read or written at all: the library that reads them cannot be
/// opened ("libgsf-1.so.114 cannot be opened: ..."); empty when it can.
std::string CompoundFileLibraryProblem();

} // namespace browser
