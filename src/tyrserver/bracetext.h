#pragma once

// Result-text helpers of the transfer server: brace-text escaping, storage-medium names,
// display names of measurement files and the transfer error texts.
//
// @code
//   std::string row = ",{" + tyrserver::EscapeBraceText(name) + "}";
//   tyrserver::StorageMedium m = tyrserver::MediumIndexFromName("Internal Flash");   // SmInternalFlash
//   tyrserver::MeasDisplayName("\\MEAS\\R0007");                              // "Recording 7"
// @endcode

#include <cstdint>
#include <string>

namespace tyrserver {

/// Index of a storage medium; the medium tables and the catalogue copies use these numbers.
enum StorageMedium { SmInternalFlash = 0, SmHdd = 1, SmRemovable = 2, SmLocal = 3, SmUnknown = 4 };

/// Connection types of SetConnection (numbers as clients pass them).
enum ConnectionType { CtLocal = 0, CtNamedPipe = 1, CtSocket = 2, CtSerial = 3, CtParallel = 4 };

/// Speeds of a parallel link; part of the interface data, used by no member.
enum ParallelMode { ParAccelerated = 0, ParTurbo = 1, ParFast = 2, ParNormal = 3, ParSlow = 4 };

/// Integer answers of the members that answer a number.
constexpr int kResultOk = 0;
constexpr int kResultError = -1;
constexpr int kResultBusy = -333;

/// Puts a backslash before each "{", "}", double quote, "," and backslash.
std::string EscapeBraceText(const std::string &text);

/// A peer's name as shown in a caption or a log line: control characters and bytes that are no
/// UTF-8 escaped as the browser shows them ("\n", "\xHH"), and the characters that change the
/// direction of the text around them (U+202E, ...) as "\u202E", so that a name can neither
/// break nor reverse the words around it.
std::string ShownName(const std::string &name);

/// Removes one level of escaping: a backslash is dropped and the next character is kept,
/// whatever it is; a trailing lone backslash is dropped.
std::string UnescapeBraceText(const std::string &text);

/// "internal flash" (any case) -> SmInternalFlash, "hdd" -> SmHdd, "removable" -> SmRemovable,
/// a name beginning "local" -> SmLocal, anything else -> SmUnknown. No trimming.
StorageMedium MediumIndexFromName(const std::string &name);

/// The name a client shows for the file being transferred: the last path component, with
/// "E0<n>" -> "Event <n>", "PROFILE..." -> "Profile Report", "P_RPT<n>" -> "Periodical Report
/// <n>" and "R0<n>" -> "Recording <n>"; other names unchanged. Both "\" and "/" separate.
std::string MeasDisplayName(const std::string &path);

/// "OK" for 0, the text of a transfer error code -63000 to -63006, "Failed" for any other.
std::string ErrorCodeText(int64_t code);

/// The leading decimal number of @p text (optional sign; no digits gives 0), saturated to the
/// 64-bit range instead of overflowing.
int64_t LeadingNumber(const std::string &text);

/// Upper-case copy (ASCII letters only).
std::string Upper(std::string text);

/// Lower-case copy (ASCII letters only).
std::string Lower(std::string text);

/// True when @p text begins with @p prefix, compared without regard to ASCII case.
bool StartsWithNoCase(const std::string &text, const std::string &prefix);

/// printf into a std::string.
std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));

} // namespace tyrserver
