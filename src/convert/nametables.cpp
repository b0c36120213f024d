/*
 * Turns codes read from measurement files into fixed texts through bounds-checked table lookups.
 * An entry's position is its code, so inserting or reordering entries changes the names of
 * existing codes. Band numbers can be negative, so the band lookups first subtract the first band
 * of their bandwidth, which ties each band table to its row in the range table.
 */
#include "nametables.h"

namespace convert {

namespace {

// The limit comes from the array's type, so it follows the table when entries are added.
template <std::size_t N> const char *lookUp(const std::array<const char *, N> &table, int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= N)
        return "";
    return table[static_cast<std::size_t>(index)];
}

} // namespace

const std::array<const char *, 21> g_FunctionNames = {
    "",      "Unknown", "Leq",   "Max",   "Min",   "Spl",   "Sel",   "Peak",  "Ovl",   "TMax3", "TMax5",
    "PeakW", "Perc1",   "Perc2", "Perc3", "Perc4", "Perc5", "Perc6", "Perc7", "Perc8", "PDF"};

const std::array<const char *, 11> g_TimeWeightingNames = {"",  "1_16", "Fast", "1_4", "1_2",    "Slow",
                                                           "2", "4",    "8",    "16",  "Impulse"};

const std::array<const char *, 17> g_NetworkNames = {
    "",        "UNKNOWN",  "FRQ", "SAMPLE", "OVL",      "A_NET",   "B_NET",      "C_NET", "D_NET",
    "LIN_NET", "FLAT_NET", "DC",  "KB_NET", "WBxy_NET", "WBz_NET", "WBcomb_NET", "HA_NET"};

// Entry 17 is empty, so type 17 gives the same text as a type outside the table.
const std::array<const char *, 18> g_ReportTypeNames = {
    "GLOBAL", "RPT1",      "RPT2",    "RPT3",    "RPT4", "RPT5",     "PROFILE", "EVENT",  "RECORD",
    "REVERB", "GLOBEVENT", "WEATHER", "COMMENT", "FFT",  "PURETONE", "BGN",     "RATING", ""};

// Bands -3 to 14 fill the first 18 entries; the four empty ones make bands 15 to 18 read as empty
// text too.
const std::array<const char *, 22> g_OctaveBandNames = {
    "0.125 Hz", "0.25 Hz",  "0.5 Hz", "1.0 Hz", "2.0 Hz", "4.0 Hz",  "8.0 Hz",  "16 Hz",
    "31.5 Hz",  "63 Hz",    "125 Hz", "250 Hz", "500 Hz", "1.0 kHz", "2.0 kHz", "4.0 kHz",
    "8.0 kHz",  "16.0 kHz", "",       "",       "",       ""};

const std::array<const char *, 54> g_ThirdOctaveBandNames = {
    "0.1 Hz",   "0.125 Hz", "0.16 Hz", "0.2 Hz",  "0.25 Hz", "0.315 Hz", "0.4 Hz",   "0.5 Hz",   "0.63 Hz",
    "0.8 Hz",   "1.0 Hz",   "1.25 Hz", "1.6 Hz",  "2.0 Hz",  "2.5 Hz",   "3.15 Hz",  "4.0 Hz",   "5.0 Hz",
    "6.3 Hz",   "8.0 Hz",   "10 Hz",   "12.5 Hz", "16 Hz",   "20 Hz",    "25 Hz",    "31.5 Hz",  "40 Hz",
    "50 Hz",    "63 Hz",    "80 Hz",   "100 Hz",  "125 Hz",  "160 Hz",   "200 Hz",   "250 Hz",   "315 Hz",
    "400 Hz",   "500 Hz",   "630 Hz",  "800 Hz",  "1.0 kHz", "1.25 kHz", "1.6 kHz",  "2.0 kHz",  "2.5 kHz",
    "3.15 kHz", "4.0 kHz",  "5.0 kHz", "6.3 kHz", "8.0 kHz", "10.0 kHz", "12.5 kHz", "16.0 kHz", "20.0 kHz"};

// Band 0 is 1 Hz in both named band tables. The third-octave range of -10 to 43 covers 54 bands,
// exactly the size of its name table.
const std::array<BandRange, 5> g_BandRanges = {
    {{0, 0, 0}, {-3, 14, 1}, {-10, 43, 3}, {-41, 174, 12}, {-83, 348, 24}}};

const char *FunctionName(int code)
{
    return lookUp(g_FunctionNames, code);
}

const char *TimeWeightingName(int code)
{
    return lookUp(g_TimeWeightingNames, code);
}

const char *NetworkName(int code)
{
    return lookUp(g_NetworkNames, code);
}

const char *ReportTypeName(int type)
{
    return lookUp(g_ReportTypeNames, type);
}

const char *OctaveBandName(int band)
{
    // Band 10 gives index 10 - (-3) = 13, "1.0 kHz".
    return lookUp(g_OctaveBandNames, band - g_BandRanges[kBandwidthOctave].firstBand);
}

const char *ThirdOctaveBandName(int band)
{
    // Band 30 gives index 30 - (-10) = 40, "1.0 kHz".
    return lookUp(g_ThirdOctaveBandNames, band - g_BandRanges[kBandwidthThirdOctave].firstBand);
}

const char *BandName(int bandwidth, int band)
{
    switch (bandwidth) {
    case kBandwidthOctave:
        return OctaveBandName(band);
    case kBandwidthThirdOctave:
        return ThirdOctaveBandName(band);
    default:
        return "";
    }
}

const BandRange *FindBandRange(int bandwidth)
{
    // Code 0 is refused although the table has an entry for it, so no caller receives the all-zero
    // row and its bandsPerOctave of 0.
    if (bandwidth < kBandwidthOctave || bandwidth > kBandwidthTwentyFourthOctave)
        return nullptr;
    return &g_BandRanges[static_cast<std::size_t>(bandwidth)];
}

} // namespace convert
