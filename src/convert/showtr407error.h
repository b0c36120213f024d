#pragma once

// The numbered error box of the raw-file converters (Vex407 and Vex412).
//
// @code
//   ShowTr407Error(0, true, fileName);   // "ERROR MESSAGE\nUnable to open file: m.vbf"
// @endcode

#include <string>

namespace convert {

/// Numbers the converters use.
namespace tr407error {
constexpr int OpenFailed = 0;     ///< detail: the file name; an error
constexpr int ReadFailed = 2;     ///< no detail; an error
constexpr int NotRawFile = 17;    ///< the name is no raw measurement file name; a warning
constexpr int BufferFailed = 23;  ///< the stream buffer cannot be set up; a warning
constexpr int ForeignFamily = 24; ///< detail: the family number; a warning
} // namespace tr407error

/// The text of entry @p number (0 to 30; other numbers give "Error number: " and the number),
/// with @p detail in the entry's detail slot; entries without a slot ignore it.
std::string Tr407ErrorText(int number, const std::string &detail);

/// Shows "ERROR MESSAGE" (@p isError) or "WARNING", a line break and the entry's text through
/// ShowMessage, which also keeps it as the last result text.
///
/// @return 0
int ShowTr407Error(int number, bool isError, const std::string &detail = std::string());

} // namespace convert
