#pragma once

// Instrument time stamps (seconds since 1970-01-01 00:00, no time zone) as calendar fields and
// text, and the Gregorian date <-> Julian day number conversion they use.
//
// @code
//   FormatInstrumentTime(86400);   // "1970-01-02 00:00"
//   FormatInstrumentTime(0);       // "0"
// @endcode

#include <cstdint>
#include <string>

/// Calendar fields of @p seconds since 1970-01-01 00:00, without time-zone conversion.
///
/// @note Times before 1970 count backwards from it (floor division), so every field stays in
///       its range.
void SplitUnixSeconds(int seconds, int &year, int &month, int &day, int &hour, int &minute, int &second);

/// "YYYY-MM-DD HH:MM" of @p seconds since 1970, or the number itself when it is below 1.
std::string FormatInstrumentTime(int seconds);

/// Julian day number of a Gregorian date (1970-01-01 is 2440588).
long JulianDayFromDate(int16_t month, int16_t day, int16_t year);

/// Gregorian date of Julian day number @p julianDay.
void DateFromJulianDay(long julianDay, int16_t &month, int16_t &day, int16_t &year);
