/*
 * Converts between band numbers and frequencies and gives bands their display text. All
 * conversions count from 1 kHz, which lies ten octaves above band 0, so the number of bands per
 * octave fixes both the offset and the step. Names of octave and third-octave bands come from
 * tables of nominal values, with the computed centre frequency as the fallback.
 */
#include "platform/measreader/bands_p.h"

#include <cmath>
#include <cstdio>

namespace measreader {

int bandsPerOctave(int bandwidth)
{
    switch (bandwidth) {
    case 2:
        return 3;
    case 3:
        return 12;
    case 4:
        return 24;
    default:
        return 1;
    }
}

double bandFrequency(int band, int bandwidth)
{
    const int perOctave = bandsPerOctave(bandwidth);
    // In third octaves, band 33 is 3 steps above band 30, so it gives 1000 * 2^(3/3) = 2000 Hz.
    return 1000.0 * std::exp2(double(band - 10 * perOctave) / perOctave);
}

int bandIndexOf(double hz, int bandwidth)
{
    const int perOctave = bandsPerOctave(bandwidth);
    // Written as a negation so that NaN is caught along with zero and negative values, none of
    // which has a usable logarithm.
    if (!(hz > 0))
        return 0;
    return int(std::lround(std::log2(hz / 1000.0) * perOctave)) + 10 * perOctave;
}

namespace {

// Nominal third-octave frequencies of one decade, as texts per decade.
const char *const kBelowOne[10] = {"0.1",   "0.125", "0.16", "0.2",  "0.25",
                                   "0.315", "0.4",   "0.5",  "0.63", "0.8"};
// Serves two decades: 1 to 8 Hz and 1 to 8 kHz.
const char *const kOnes[10] = {"1.0", "1.25", "1.6", "2.0", "2.5", "3.15", "4.0", "5.0", "6.3", "8.0"};
const char *const kTens[10] = {"10", "12.5", "16", "20", "25", "31.5", "40", "50", "63", "80"};
const char *const kHundreds[10] = {"100", "125", "160", "200", "250", "315", "400", "500", "630", "800"};
const char *const kTenKilo[10] = {"10.0", "12.5", "16.0", "20.0", "25.0",
                                  "31.5", "40.0", "50.0", "63.0", "80.0"};

} // namespace

std::string bandName(int band, int bandwidth)
{
    if (bandwidth == 1 || bandwidth == 2) {
        // Third-octave step n from 1 kHz; octave bands are every third step.
        const int step = bandwidth == 1 ? 3 * (band - 10) : band - 30;
        // Rounding down keeps the table index within 0 to 9 below 1 kHz too. Octave band 5 is step
        // -15, hence decade -2 and index 5, "31.5 Hz"; plain integer division would give decade -1
        // and index -5.
        const int decade = int(std::floor(step / 10.0)); // 0: 1 kHz .. 8 kHz
        const int within = step - 10 * decade;
        switch (decade) {
        case -4:
            return std::string(kBelowOne[within]) + " Hz";
        case -3:
            return std::string(kOnes[within]) + " Hz";
        case -2:
            return std::string(kTens[within]) + " Hz";
        case -1:
            return std::string(kHundreds[within]) + " Hz";
        case 0:
            return std::string(kOnes[within]) + " kHz";
        case 1:
            return std::string(kTenKilo[within]) + " kHz";
        default:
            break;
        }
    }
    const double hz = bandFrequency(band, bandwidth);
    char text[64];
    if (hz >= 1000.0)
        std::snprintf(text, sizeof text, "%.2f kHz", hz / 1000.0);
    else
        std::snprintf(text, sizeof text, "%.2f Hz", hz);
    return text;
}

} // namespace measreader
