/*
 * Turns second counts into calendar fields by way of Julian day numbers. Years are counted from 1
 * March, so the leap day falls at a year's end and month lengths follow one fixed pattern.
 * FormatInstrumentTime splits its seconds with SplitUnixSeconds, which adds whole days to the day
 * number of 1970-01-01 and converts back.
 */
#include "timeutil.h"

#include <cstdio>

namespace {

/// Days before each month, counted from March (January and February end the year).
constexpr int kDaysBeforeMonthFromMarch[12] = {0, 31, 61, 92, 122, 153, 184, 214, 245, 275, 306, 337};
// Day number just before 1 March of year 0, because the day of the month added to it starts at 1.
constexpr long kJulianDayOfMarchFirstYear0 = 1721119;

// Rounds toward minus infinity where C++ division truncates: -1 / 60 gives -1, so second -1
// becomes second 59 of the minute before.
long floorDiv(long a, long b)
{
    long q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

long JulianDayFromDate(int16_t month, int16_t day, int16_t year)
{
    long y = year;
    long m = month;
    if (m > 2) {
        m -= 3;
    } else {
        m += 9;
        y -= 1;
    }
    // Keeps the table index in range for a month far outside 1 to 12.
    if (m < 0 || m > 11)
        m = 0;
    return kDaysBeforeMonthFromMarch[m] + day + 365 * y + floorDiv(y, 4) - floorDiv(y, 100) +
           floorDiv(y, 400) + kJulianDayOfMarchFirstYear0;
}

void DateFromJulianDay(long julianDay, int16_t &month, int16_t &day, int16_t &year)
{
    // 400-year cycles of 146097 days, centuries of 36524, 4-year cycles of 1461, years of 365,
    // all counted from 1 March of year 0.
    long j = julianDay - kJulianDayOfMarchFirstYear0;
    long y = floorDiv(4 * j - 1, 146097);
    j = 4 * j - 1 - 146097 * y;
    long d = j / 4;
    j = (4 * d + 3) / 1461;
    d = 4 * d + 3 - 1461 * j;
    d = (d + 4) / 4;
    // Five months from March on take 153 days (31+30+31+30+31), which gives month and day without
    // a table.
    long m = (5 * d - 3) / 153;
    d = 5 * d - 3 - 153 * m;
    d = (d + 5) / 5;
    y = 100 * y + j;
    if (m < 10) {
        m += 3;
    } else {
        m -= 9;
        ++y;
    }
    month = static_cast<int16_t>(m);
    day = static_cast<int16_t>(d);
    year = static_cast<int16_t>(y);
}

void SplitUnixSeconds(int seconds, int &year, int &month, int &day, int &hour, int &minute, int &second)
{
    long s = seconds;
    long minutes = floorDiv(s, 60);
    long hours = floorDiv(s, 3600);
    second = static_cast<int>(s - minutes * 60);
    minute = static_cast<int>(minutes - floorDiv(minutes, 60) * 60);
    long days = floorDiv(hours, 24);
    hour = static_cast<int>(hours - days * 24);
    int16_t m = 0, d = 0, y = 0;
    DateFromJulianDay(JulianDayFromDate(1, 1, 1970) + days, m, d, y);
    year = y;
    month = m;
    day = d;
}

std::string FormatInstrumentTime(int seconds)
{
    char text[32];
    if (seconds < 1) {
        std::snprintf(text, sizeof text, "%d", seconds);
        return text;
    }
    int year, month, day, hour, minute, second;
    SplitUnixSeconds(seconds, year, month, day, hour, minute, second);
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", year, month, day, hour, minute);
    return text;
}
