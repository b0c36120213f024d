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
#include <cstring>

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

/// "00" to "99", for writing two digits at a time.
inline constexpr char kDigitPairs[] = "00010203040506070809"
                               "10111213141516171819"
                               "20212223242526272829"
                               "30313233343536373839"
                               "40414243444546474849"
                               "50515253545556575859"
                               "60616263646566676869"
                               "70717273747576777879"
                               "80818283848586878889"
                               "90919293949596979899";

/// Writes the two digits of @p value (0 to 99) to @p out.
inline void WriteTwoDigits(unsigned value, char *out)
{
    std::memcpy(out, kDigitPairs + value * 2, 2);
}

} // namespace convert
