#pragma once

// The names the converters write for the codes of the measurement files: measurement
// functions, time weightings, networks (frequency weightings), report objects and frequency
// bands, plus the band range of each bandwidth.
//
// @code
//   FunctionName(8);            // "Ovl"
//   BandName(kBandwidthOctave, 10);   // "1.0 kHz"
// @endcode
//
// @note The codes come from files. Look them up through the functions below, which give the
//       empty text for a code outside the table; index the arrays directly only with a code
//       already checked against their size.

#include <array>
#include <cstddef>
#include <cstdint>

namespace convert {

/// Names of measurement function codes 0 .. 20.
extern const std::array<const char *, 21> g_FunctionNames;
/// Names of time weighting codes 0 .. 10.
extern const std::array<const char *, 11> g_TimeWeightingNames;
/// Names of network (frequency weighting) codes 0 .. 16.
extern const std::array<const char *, 17> g_NetworkNames;
/// Names of report-object types 0 .. 17.
extern const std::array<const char *, 18> g_ReportTypeNames;
/// Octave band names; octave band b is at index b + 3.
extern const std::array<const char *, 22> g_OctaveBandNames;
/// Third-octave band names, 0.1 Hz to 20 kHz; third-octave band b is at index b + 10.
extern const std::array<const char *, 54> g_ThirdOctaveBandNames;

/// Bandwidth codes of the reader.
constexpr int kBandwidthOctave = 1;
constexpr int kBandwidthThirdOctave = 2;
constexpr int kBandwidthTwelfthOctave = 3;
constexpr int kBandwidthTwentyFourthOctave = 4;

/// The band numbers of one bandwidth; 1 kHz is band 10 in octaves and 30 in third octaves.
struct BandRange {
    int16_t firstBand;
    int16_t lastBand;
    int16_t bandsPerOctave;
};

/// Band ranges indexed by bandwidth code (entry 0 is unused and all zero).
extern const std::array<BandRange, 5> g_BandRanges;

/// Name of function code @p code; empty outside the table.
const char *FunctionName(int code);
/// Name of time weighting @p code; empty outside the table.
const char *TimeWeightingName(int code);
/// Name of network @p code; empty outside the table.
const char *NetworkName(int code);
/// Name of report-object type @p type; empty outside the table.
const char *ReportTypeName(int type);
/// Name of octave band number @p band (-3 .. 14); empty outside the table.
const char *OctaveBandName(int band);
/// Name of third-octave band number @p band (-10 .. 43); empty outside the table.
const char *ThirdOctaveBandName(int band);
/// Name of band @p band of bandwidth @p bandwidth; empty for other bandwidths (the tables hold
/// no twelfth- or twenty-fourth-octave names) and outside the table.
const char *BandName(int bandwidth, int band);
/// The band range of @p bandwidth, or nullptr for a code outside 1 .. 4.
const BandRange *FindBandRange(int bandwidth);

} // namespace convert
