#pragma once

// How the user's locale writes numbers: the decimal separator and the related settings that
// number cells of workbooks are written with.
//
// @code
//   NumberLocale locale = UserNumberLocale();   // from the system locale
//   SetUserNumberLocale(NumberLocale{","});     // tests: act as a user with a decimal comma
//   SetUserNumberLocale(std::nullopt);          // back to the system locale
// @endcode

#include <optional>
#include <string>

namespace convert {

struct NumberLocale {
    /// Decimal separator text.
    std::string decimalSeparator = ".";
    /// Digit-grouping separator text (numbers are written without grouping).
    std::string thousandSeparator = ",";
    /// The locale's count of fractional digits.
    unsigned decimals = 2;
    /// 1 = "0.5", 0 = ".5".
    unsigned leadingZero = 1;
    /// The locale's order of negative numbers (kept for reference: numbers are always written
    /// with a leading "-", so a reader of the sheet never sees "(1.5)" or "1.5-").
    unsigned negativeOrder = 1;
};

/// The user's number settings: the override when one is set, else the system locale's.
NumberLocale UserNumberLocale();

/// Replaces the user's number settings for this process (tests); std::nullopt removes the
/// replacement.
void SetUserNumberLocale(std::optional<NumberLocale> locale);

} // namespace convert
