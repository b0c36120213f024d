/*
 * Writes small building acoustics measurements for the tests, in two ways: from JSON descriptions
 * handed to fromJson, and step by step through the measurement builder. The caller chooses which
 * of the two channels a project or measurement contains. In the data with positions, period 1
 * holds the standard deviation and the positions start at period 2. The built values follow a
 * simple rule of base, band and period, so an expected number can be worked out by hand and a
 * mixed-up band or position shows.
 */
#include "bafixtures.h"

#include "platform/measreader/measbuilder.h"
#include "platform/measreader/measjson.h"

#include <nlohmann/json.hpp>

namespace vexhaul::test {

namespace {

using nlohmann::json;

// Values run period by period, and by band within a period. Bands 26 to 28 and 4 periods make 12
// values for Lfeq: 60 to 62 for period 0, the deviations 0.5 to 0.7, then two positions, where the
// last band holds -101 with status 1. A function with its own firstBand and bands is narrower: 2
// bands by 4 periods make 8 values. Keep the lengths of values and status in step when editing.
const char *const kProjectChannel1 = R"json({
  "number": 1, "fullscale": 130, "sensitivity": -26.0, "bandwidth": 2, "lowerBand": 26, "upperBand": 28,
  "correction": [0.1, 0.2, 0.3], "correctionText": "Mic",
  "objects": [
    {"type": "GLOBAL", "periods": 4, "triggerTime": "2026-05-04 10:00:00.000",
     "markers": [{"type": 5, "first": 0, "last": 0, "name": "Overload"}],
     "functions": [
       {"function": "Lfeq", "values": [60.0, 61.0, 62.0, 0.5, 0.6, 0.7, 59.5, 60.5, 61.5, 60.5, 61.5, -101],
        "status": [0, 1, 0, 0, 0, 0, 4, 0, 5, 0, 0, 1]},
       {"function": [2, 2, 3], "firstBand": 26, "bands": 2, "values": [70, 71, 1, 1.1, 69, 70, 71, 72]},
       {"function": "LAeq", "values": [65.0, 0.4, 64.8, 65.2]},
       {"function": "LCeq", "values": [68.0, 0.3, 67.9, 68.1]},
       {"function": [10, 0, 2], "values": [70.0, 0.2, 69.9, 70.1]}]},
    {"type": "RATING",
     "functions": [
       {"function": [2, 0, 44], "values": [40.2, 45.5, 49.9]},
       {"function": [2, 0, 45], "values": [38.0, 51.6, 53.0]},
       {"function": [5, 0, 54], "values": [-1, -2, -3, -4, -5, -6, -7, -8, -9, -10]}]}]})json";

// Differs from channel 1 on purpose-relevant points: one position instead of two, no sensitivity,
// and a single correction that starts at band 27 and so does not begin at the lowest band. The
// reverberation times include 0.0 and -0.1, and two values carry a status other than 0, so a
// reader meets times that are not positive.
const char *const kProjectChannel2 = R"json({
  "number": 2, "fullscale": 130, "bandwidth": 2, "lowerBand": 26, "upperBand": 28,
  "correctionBase": 27, "correction": [0.5],
  "objects": [
    {"type": "GLOBAL", "periods": 3,
     "functions": [{"function": "Lfeq", "values": [50, 51, 52, 1, 1, 1, 49, 50, 51]}]},
    {"type": "REVERB", "periods": 3, "reverbPars": [-5, -25, -5, -35],
     "functions": [
       {"function": [2, 0, 23], "values": [0.8, 0.7, 0.0, 0.05, 0.04, 0.03, 0.82, 0.71, -0.1],
        "status": [0, 0, 0, 0, 0, 0, 1, 4, 0]},
       {"function": [2, 0, 24], "values": [0.9, 0.8, 0.7, 0.1, 0.1, 0.1, 0.9, 0.8, 0.7]},
       {"function": [5, 0, 23], "values": [0.75, 0.02, 0.76]},
       {"function": [4, 0, 8], "values": [0, 0, 0]}]},
    {"type": "BGN", "periods": 3,
     "functions": [{"function": "Lfeq", "values": [30, 31, 32, 2, 2, 2, 29, 30, 31]},
                   {"function": "LAeq", "values": [35, 1, 34]}]}]})json";

// Two bands, 27 and 28, so each period has two band values. The profile has four periods of 10 ms,
// two of them before the trigger, and its Lfeq pairs fall from 70, 71 to 45, 46. The reverberation
// object has three periods, which makes one position.
const char *const kReverberation = R"json({
  "instrumentType": 7, "mode": 5, "names": ["Hall", "T", "01"],
  "buildingAcoustics": {"excitationType": "Interrupted noise"},
  "channels": [{"fullscale": 120, "sensitivity": -26.3, "bandwidth": 2, "lowerBand": 27, "upperBand": 28,
    "objects": [
      {"type": "PROFILE", "periods": 4, "periodsBeforeTrigger": 2, "periodLength": "0:00:00.010",
       "triggerTime": "2026-05-04 10:00:00.000",
       "functions": [{"function": "LAeq", "values": [80, 79, 60, 50]},
                     {"function": [4, 0, 8], "values": [0, 1, 0, 0]},
                     {"function": "LAF(max)", "values": [82, 81, 62, 52]},
                     {"function": "Lfeq", "values": [70, 71, 69, 70, 55, 56, 45, 46]}]},
      {"type": "REVERB", "periods": 3, "reverbPars": [-5, -25, -5, -35],
       "functions": [{"function": [2, 0, 23], "values": [1.2, 1.1, 0.05, 0.04, 1.25, 1.12]}]}]}]})json";

// For a value other than Both the two comparisons must agree: OnlyFirst with number 2 is true ==
// false and gives false, while the remaining choice with number 2 is false == false and gives
// true.
bool wants(BAChannels channels, int number)
{
    return channels == BAChannels::Both || (channels == BAChannels::OnlyFirst) == (number == 1);
}

// Values of a band function over @p periods periods: position k is @p base + band + k / 10, the
// standard deviation (period 1) 0.5.
std::vector<float> spectrum(float base, int bands, int periods)
{
    // Base 90 with 3 bands and 3 periods gives 90, 91, 92, then 0.5 three times, then 90.2, 91.2,
    // 92.2. With a single period there is no deviation row.
    std::vector<float> values;
    for (int p = 0; p < periods; ++p) {
        for (int b = 0; b < bands; ++b)
            values.push_back(p == 1 ? 0.5f : base + static_cast<float>(b) + static_cast<float>(p) / 10.0f);
    }
    return values;
}

// The room objects' position description: functions 58 and 59, two numbers per position.
void describePositions(measreader::ReportObject &object, int periods, float offset)
{
    // Periods 0 and 1 are no positions and get zeros. For offset 10 and 3 periods the lists end in
    // 11.7 and -1.7; with such fractions, cutting off and rounding give different whole numbers.
    std::vector<float> a;
    std::vector<float> b;
    for (int p = 0; p < periods; ++p) {
        a.push_back(p < 2 ? 0.0f : offset + static_cast<float>(p - 1) + 0.7f);
        b.push_back(p < 2 ? 0.0f : -static_cast<float>(p - 1) - 0.7f);
    }
    object.broadband(CFunction(5, 0, 58), a);
    object.broadband(CFunction(5, 0, 59), b);
}

} // namespace

// Makes the folder below the tree and writes one project file with a fixed name into it, so a
// second call for the same folder targets the same file. The mode is passed through unchanged, and
// the middle one of the three names is empty.
void WriteBAProject(const TempTree &tree, const std::string &folder, BAChannels channels, int mode)
{
    json description = {{"instrumentType", 3},
                        {"mode", mode},
                        {"names", {"P 1.2", "", "B"}},
                        {"buildingAcoustics",
                         {{"measType", "Engineering,Airborne"},
                          {"excitationType", "Pink noise"},
                          {"ratingFormula", "ISO 717-1"},
                          {"ratingResolution", "1 dB"},
                          {"bgnCorrection", "On"},
                          {"micCorrection", "Off"},
                          {"roomArea", 10.5},
                          {"roomVolume", 32.0}}},
                        {"channels", json::array()}};
    // Each description carries its own number, so a project with just the second channel has a
    // one-element array whose channel is still number 2.
    if (wants(channels, 1))
        description["channels"].push_back(json::parse(kProjectChannel1));
    if (wants(channels, 2))
        description["channels"].push_back(json::parse(kProjectChannel2));
    tree.mkdir(folder);
    // fromJson takes text, hence the dump of the assembled description.
    measreader::fromJson(description.dump()).write(tree.path(folder + "/VEX-423.VPF"));
}

void WriteReverberationMeasurement(const std::string &path)
{
    measreader::fromJson(kReverberation).write(path);
}

// Builds a measurement whose band range follows from measType and whose period count follows from
// positions. The caller's text is stored as it is, and the search for "Engineering" in it is
// case-sensitive.
void WriteBAMeasurement(const std::string &path, const std::string &measType, int positions,
                        BAChannels channels)
{
    const bool engineering = measType.find("Engineering") != std::string::npos;
    const int bandwidth = engineering ? 2 : 1;
    const int lower = engineering ? 17 : 7;  // 50 Hz or 125 Hz
    const int upper = engineering ? 28 : 11; // 630 Hz or 2 kHz
    // Both ends count: 17 to 28 makes 12 bands, 7 to 11 makes 5.
    const int bands = upper - lower + 1;
    // Two more than the positions, for period 0 and the standard deviation; 3 positions give 5
    // periods.
    const int periods = 2 + positions;

    measreader::MeasFile file;
    file.info.instrumentType = 12;
    file.info.mode = 6;
    file.info.names = {"Flats", "Wall", "0004"};
    measreader::BuildingAcoustics acoustics;
    acoustics.measType = measType;
    acoustics.roomArea = 10.5f;
    acoustics.roomVolume = 32.0f;
    file.info.buildingAcoustics = acoustics;

    if (wants(channels, 1)) {
        measreader::Channel &channel = file.addChannel(1).bands(bandwidth, lower, upper);
        measreader::ReportObject &global = channel.addObject(0, periods);
        global.info.triggerTime = vex_time_t{2026, 5, 4, 10, 30, 0, 0};
        // The bases are far apart, 90 here, 60 in channel 2 and 20 for its last object, so a level
        // shows which object it was read from. The position offsets 10, 20, 30 and 40 do the same
        // for the descriptions.
        global.banded(CFunction(2, 0, 2), lower, bands, spectrum(90.0f, bands, periods));
        describePositions(global, periods, 10.0f);
        measreader::ReportObject &rating = channel.addObject(16);
        // Each function uses its own number as base: band b, counted from 0, of function 44 holds
        // 44 + b, in a single period.
        for (int function = 44; function <= 53; ++function)
            rating.banded(CFunction(2, 0, function), lower, bands,
                          spectrum(static_cast<float>(function), bands, 1));
        // One record of 24 numbers, -1 to -24, stored whole and independent of the band count, so
        // a shifted index shows in the value.
        std::vector<float> terms;
        for (int i = 1; i <= 24; ++i)
            terms.push_back(-static_cast<float>(i));
        rating.record(CFunction(2, 0, 54), 24, terms);
    }
    if (wants(channels, 2)) {
        measreader::Channel &channel = file.addChannel(2).bands(bandwidth, lower, upper);
        measreader::ReportObject &global = channel.addObject(0, periods);
        global.banded(CFunction(2, 0, 2), lower, bands, spectrum(60.0f, bands, periods));
        describePositions(global, periods, 20.0f);
        measreader::ReportObject &reverb = channel.addObject(9, periods);
        std::vector<float> times = spectrum(0.5f, bands, periods);
        // Squeezes the spectrum into plausible times: 3.7 in the fourth band of period 2 becomes
        // 0.5 + 3.2 / 100 = 0.532. Values of exactly 0.5, the deviations among them, are left
        // alone.
        for (float &t : times)
            t = t > 0.5f ? 0.5f + (t - 0.5f) / 100.0f : t; // 0.5x seconds
        reverb.banded(CFunction(2, 0, 23), lower, bands, times);
        // With base 0 the values are band + period / 10, so the first band of period 0 is 0.
        reverb.banded(CFunction(2, 0, 55), lower, bands, spectrum(0.0f, bands, periods));
        describePositions(reverb, periods, 30.0f);
        measreader::ReportObject &bgn = channel.addObject(15, periods);
        bgn.banded(CFunction(2, 0, 2), lower, bands, spectrum(20.0f, bands, periods));
        describePositions(bgn, periods, 40.0f);
    }
    file.write(path);
}

} // namespace vexhaul::test
