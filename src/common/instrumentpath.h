#pragma once

// Instrument item paths ("SD\Project 1\m.vbf"): their list-text form, their mapping to a valid
// local relative path, and the recognition of text dropped by the instrument server's user
// interface.
//
// An InstrumentFileId names an instrument item in selections, the clipboard and drag and drop:
// "{" + the escaped folder names joined by "," + "," + the escaped item name + "}", or
// "{vexsrv,{" + connection text + "}}" for the instrument itself.
//
// @code
//   LocalPathFromInstrumentPath("SD\\Project 1\\m:1.vbf");  // "SD/Project 1/m_1.vbf"
//   std::string connection;
//   common::IsInstrumentServerDropText("{vexsrv,{COM1,9600}}", &connection);  // true, "COM1,9600"
// @endcode

#include <string>
#include <string_view>

class QMimeData;

/// The instrument path as list text: ',', '"', '{' and '}' get a backslash, each backslash
/// becomes ',' (so each folder name is one escaped item).
std::string PathToListText(const std::string &instrumentPath);

/// A local relative path ('/'-separated) with valid names for instrument path @p instrumentPath.
///
/// @note No component can be ".." or hold a '/', and empty names are left out, so the result is
///       relative and never leads out of the folder it is joined to.
std::string LocalPathFromInstrumentPath(const std::string &instrumentPath);

/// @p name with every character IsValidFileNameChar rejects, and every '.' after the first,
/// replaced by '_'. With @p keepDrive a leading drive ("c:") is kept.
std::string SanitizePathComponent(const std::string &name, bool keepDrive);

/// False for ':', '/', '"', '*', '?', '|', '<' and '>'.
bool IsValidFileNameChar(char c);

/// IsInstrumentServerDropText on the plain-text data of a drop or the clipboard; false without
/// plain text.
bool IsInstrumentServerDrop(const QMimeData *data, std::string *text = nullptr);

// Our own helpers beside the system's names above.
namespace common {

/// EscapeListText of @p name, and a backslash before each blank at its start and at its end, so
/// that list text carries leading blanks (the reader would skip them) instead of dropping them.
///
/// @note List text cannot carry trailing blanks: the reader cuts them, and the escaping backslash
///       is then left at the end of the field (see ListFieldLostBlanks).
std::string EscapeInstrumentName(std::string_view name);

/// True when the list-text field @p field (as read, before UnescapeListText) ends in a backslash
/// that escapes nothing: the reader cut the blanks it escaped, so the name is no longer whole.
bool ListFieldLostBlanks(std::string_view field);

/// True when @p data (dropped or pasted text, read up to its first zero byte and never beyond
/// its size) is instrument-server text: a list whose first item is "vexsrv" (any case).
///
/// @param text  when given, receives the second item (the connection text)
bool IsInstrumentServerDropText(std::string_view data, std::string *text = nullptr);

} // namespace common
