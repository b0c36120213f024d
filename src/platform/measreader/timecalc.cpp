#include "platform/measreader/timecalc_p.h"

namespace measreader {

namespace {

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian calendar).
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int64_t &y, int64_t &m, int64_t &d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = yoe + era * 400;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp + (mp < 10 ? 3 : -9);
    y += m <= 2;
}

constexpr int64_t kMsPerDay = 86400000;

// Times of consecutive periods mostly share their day: the last conversion each way is kept
// (per thread), so a run of periods converts each date once.
int64_t daysFromCivilKept(int64_t y, int64_t m, int64_t d)
{
    thread_local int64_t keptY = 0, keptM = 0, keptD = 0, keptDays = 0;
    thread_local bool isKept = false;
    if (!isKept || y != keptY || m != keptM || d != keptD) {
        keptDays = daysFromCivil(y, m, d);
        keptY = y;
        keptM = m;
        keptD = d;
        isKept = true;
    }
    return keptDays;
}

void civilFromDaysKept(int64_t z, int64_t &y, int64_t &m, int64_t &d)
{
    thread_local int64_t keptZ = 0, keptY = 0, keptM = 0, keptD = 0;
    thread_local bool isKept = false;
    if (!isKept || z != keptZ) {
        civilFromDays(z, keptY, keptM, keptD);
        keptZ = z;
        isKept = true;
    }
    y = keptY;
    m = keptM;
    d = keptD;
}

} // namespace

int64_t durationMs(const dur_t &d)
{
    return ((int64_t(d.hours) * 60 + d.minutes) * 60 + d.seconds) * 1000 + d.milliseconds;
}

vex_time_t addMs(const vex_time_t &t, int64_t ms)
{
    // A record without a date (month or day 0) is moved as a plain time of day.
    const bool hasDate = t.month >= 1 && t.day >= 1;
    const int64_t days = hasDate ? daysFromCivilKept(t.year, t.month, t.day) : 0;
    int64_t total =
        days * kMsPerDay + ((int64_t(t.hour) * 60 + t.minute) * 60 + t.second) * 1000 + t.millisecond + ms;
    int64_t day = total >= 0 ? total / kMsPerDay : -((-total + kMsPerDay - 1) / kMsPerDay);
    int64_t rest = total - day * kMsPerDay;
    vex_time_t out = t;
    if (hasDate) {
        int64_t y, m, d;
        civilFromDaysKept(day, y, m, d);
        out.year = int16_t(y);
        out.month = int16_t(m);
        out.day = int16_t(d);
    }
    out.millisecond = int16_t(rest % 1000);
    rest /= 1000;
    out.second = int16_t(rest % 60);
    rest /= 60;
    out.minute = int16_t(rest % 60);
    out.hour = int16_t(rest / 60);
    return out;
}

} // namespace measreader
