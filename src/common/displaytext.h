#pragma once

// Names from the file system shown to a person: a file name is bytes, and bytes that are no
// UTF-8, or control characters, would show as "?" or U+FFFD and make two different names look
// alike. They are shown escaped instead; the name itself is always used by its real bytes.
//
// @code
//   common::DisplayText("M\xe9sure.vbf");  // "M\\xE9sure.vbf"
//   common::DisplayText("line\nbreak");    // "line\\nbreak"
//   common::DisplayText("a\nb", common::Controls::Keep);  // "a\nb" (a message's own line break)
// @endcode

#include <string>
#include <string_view>

namespace common {

/// What DisplayText does with control characters.
enum class Controls {
    Escape, ///< "\n", "\t", "\r", other ones "\xHH"
    Keep,   ///< left as they are (a message's line breaks)
};

/// @p bytes as valid UTF-8 text for display: every byte that is not part of a well-formed UTF-8
/// sequence becomes "\xHH" (two upper-case hex digits), and control characters (below 0x20 and
/// 0x7F) are escaped unless @p controls is Keep. Other characters, a backslash too, stay.
std::string DisplayText(std::string_view bytes, Controls controls = Controls::Escape);

/// A name from outside (a peer's, a stored text) as shown among our own words: DisplayText, and
/// the characters that change the direction of the text around them (U+061C, U+200E-U+200F,
/// U+202A-U+202E, U+2066-U+2069) as "\u202E", so that a name can neither break nor reverse
/// the words around it.
///
/// @code
///   common::ShownName("meter\xE2\x80\xAE1");  // "meter\\u202E1"
/// @endcode
std::string ShownName(std::string_view name);

} // namespace common
