#pragma once

// What the desktop does with a file: opening a document with the program the desktop
// associates with its type.
//
// @code
//   if (!shell::OpenDocument("/home/u/report.xlsx")) ...   // nothing could open it
// @endcode
//
// Tests install their own opener so that no program is started.

#include <functional>
#include <string>
#include <string_view>

namespace shell {

/// Opens @p path (an absolute path, any bytes) with its desktop program; false when none
/// could be started.
bool OpenDocument(const std::string &path);

/// Who opens documents from now on; an empty function restores the desktop's opener.
using DocumentOpener = std::function<bool(const std::string &path)>;
void SetDocumentOpener(DocumentOpener opener);

/// @p bytes with every byte but the ASCII letters and digits and the characters of @p keep
/// written as %XX (capital hex digits), whatever the locale.
std::string PercentEncode(std::string_view bytes, std::string_view keep);

/// A local path as a file URL ("file://" + the path's bytes, percent-encoded where a URL needs
/// it), byte for byte, whatever the locale.
std::string FileUrl(const std::string &path);
/// The local path a file URL names ("file:///a%20b", "file://localhost/a"), decoded byte for
/// byte; empty for anything else (another scheme or host, a relative path).
std::string PathFromFileUrl(const std::string &url);

} // namespace shell
