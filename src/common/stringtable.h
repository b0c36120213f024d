#pragma once

// The program's string table: message and caption texts looked up by number, so callers that
// pass a string id (ShowMessageId, a conversion's busy caption, column titles) share one set of texts.
//
// @code
//   std::string text;
//   if (common::LoadStringId(IDS_FILE_SAVE_ERROR, text)) ...
// @endcode

#include <string>

/// Ids of the texts the conversion core and the busy window use by name.
constexpr unsigned IDS_NEW_FIF_NULL = 12001;           // "Error: New FIF returned NULL"
constexpr unsigned IDS_CONNECT_FILE_INTERFACE = 12002; // "Error connecting file interface"
constexpr unsigned IDS_FILE_SAVE_ERROR = 12003;        // "File save error"
constexpr unsigned IDS_TOO_MANY_FREQUENCIES = 12004;   // "Measurement frequency range to long ..."
constexpr unsigned IDS_TOO_MANY_PERIODS = 12005;       // "Measurement to long to fit ..."
constexpr unsigned IDS_CONVERTING = 12006;             // "converting ..."
constexpr unsigned IDS_CONVERTING_FILES = 12007;       // "Converting files ..."
constexpr unsigned IDS_PROCESSING = 12008;             // "Processing..."
constexpr unsigned IDS_PLEASE_WAIT = 12009;            // "PROCESSING  -  PLEASE WAIT !"

/// Ids of texts the browser, the instrument client and the transfer window use.
constexpr unsigned IDS_OLE_INIT_FAILED = 102;
constexpr unsigned IDS_TRANSFER_CANCELED = 103;
constexpr unsigned IDS_CANCELED = 161;
constexpr unsigned IDS_FAILED = 10042;
constexpr unsigned IDS_TRANSFER_CANCELLED = 10132;
constexpr unsigned IDS_DATA_NOT_AVAILABLE = 10289;
constexpr unsigned IDS_NO_CLIPBOARD_DATA = 10290;
constexpr unsigned IDS_DELETE_PERMANENTLY = 11007;

// Our own helpers beside the system's names above.
namespace common {

/// Longest text a lookup gives, in bytes (longer entries are cut).
constexpr size_t kMaxStringIdLength = 255;

/// Looks up string @p id.
///
/// @param id    the string's id
/// @param text  receives the text (at most kMaxStringIdLength bytes); unchanged when missing
/// @return false when the table has no entry @p id
bool LoadStringId(unsigned id, std::string &text);

} // namespace common
