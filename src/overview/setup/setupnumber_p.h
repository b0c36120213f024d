#pragma once

// Number reading and writing of setup values, independent of the process locale.
//
// Setup files are exchanged between machines, so a value's text always uses '.' as the decimal
// point whatever locale the user runs. The readers accept plain decimal notation only (no
// hexadecimal, no "inf" or "nan"), and every conversion to int saturates instead of running
// into an undefined conversion when a file holds a number such as 1e30.

#include <string>
#include <string_view>

namespace overview::detail {

/// The decimal number at the start of @p text: leading white space skipped, an optional sign,
/// digits with an optional point, an optional exponent; 0.0 when the text does not begin with a
/// number. A number too large for a double gives +-HUGE_VAL.
double LeadingDouble(std::string_view text);

/// The integer at the start of @p text: leading white space skipped, an optional sign, digits;
/// 0 when there is none; saturated to the int range.
int LeadingInt(std::string_view text);

/// @p value truncated toward zero and saturated to the int range; NaN gives 0.
int TruncateToInt(double value);

/// The text of a number value: the integer in decimal when @p value is an integer within the
/// 32-bit range, otherwise the value with three decimals ("2.500").
std::string NumberText(double value);

} // namespace overview::detail
