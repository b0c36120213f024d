#pragma once

// The archive text form of connection templates: each text is a length prefix followed by its
// bytes, single-byte, no terminator.
//
// @code
//   std::string stream;
//   WriteArchiveText(stream, "VexHaul 5.0");
//   ArchiveTextReader reader(stream);
//   std::string text;
//   while (reader.Next(text) == ArchiveRead::Text) ...
// @endcode
//
// Prefix: one byte for lengths below 255; else 0xFF and a 16-bit little-endian length below
// 0xFFFE; else 0xFF, 0xFFFF and a 32-bit little-endian length.

#include <cstddef>
#include <string>
#include <string_view>

namespace browser {

/// Appends @p text to @p stream in the archive text form.
void WriteArchiveText(std::string &stream, std::string_view text);

enum class ArchiveRead {
    Text,   ///< one text was read
    End,    ///< the stream ended exactly after the previous text
    Damaged ///< a prefix or a text runs past the end of the stream, or the prefix is invalid
};

/// Reads texts one by one from a stream held in memory.
///
/// @note Every length is checked against the bytes left before anything is allocated, so a
///       damaged prefix never makes the reader allocate more than the stream holds.
class ArchiveTextReader {
public:
    /// @param stream the stream's bytes; must outlive the reader
    explicit ArchiveTextReader(std::string_view stream) : m_stream(stream) {}

    /// Reads the next text into @p text (unchanged unless Text is returned).
    ArchiveRead Next(std::string &text);

private:
    bool take(size_t count, std::string_view &bytes);

    std::string_view m_stream;
    size_t m_pos = 0;
};

} // namespace browser
