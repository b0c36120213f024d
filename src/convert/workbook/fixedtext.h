#pragma once

// Numbers in fixed notation, as number cells of text sheets are written: the same text as
// std::to_chars(value, std::chars_format::fixed, decimals) gives, made faster for the values
// sheets are full of (levels, counts: well inside the range of a 64-bit integer once scaled).
//
// @code
//   char text[kFixedTextRoom];
//   std::size_t n = FixedText(54.25, 1, text);   // "54.2" (ties go to the even digit)
//   n = FixedText(-0.04, 1, text);               // "-0.0"
// @endcode

#include <cstddef>

namespace convert {

/// Room for any double in fixed notation with up to 20 decimals.
constexpr std::size_t kFixedTextRoom = 400;

/// Writes @p value with @p decimals (0 or more) decimals and a '.' decimal point, whatever the
/// process locale, to @p out (kFixedTextRoom bytes).
///
/// @return the length written; 0 when the text does not fit
/// @note The text is byte for byte what std::to_chars writes in fixed notation with that
///       precision: the exact binary value rounded to nearest, an exact tie to the even digit,
///       a leading "-" for every negative value (also one that rounds to zero, and -0.0),
///       "nan" and "inf" for those.
std::size_t FixedText(double value, int decimals, char *out);

} // namespace convert
