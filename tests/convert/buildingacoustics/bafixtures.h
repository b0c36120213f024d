#pragma once

// Building-acoustics and reverberation measurements for the conversion tests, written from the
// measgen JSON descriptions in bafixtures_helper.cpp.

#include "support/temptree.h"

#include <string>

namespace vexhaul::test {

/// How a project or measurement file differs from the full two-channel one.
enum class BAChannels {
    Both,       ///< channels 1 and 2
    OnlyFirst,  ///< channel 1 only (sending room and rating)
    OnlySecond, ///< channel 2 only (receiving room, reverberation, background noise)
};

/// A building-acoustics project (type 3, mode @p mode) in @p folder/VEX-423.VPF, third octaves
/// 400 Hz to 630 Hz, name parts "P 1.2", "", "B". Channel 1: GLOBAL with two positions (band Leq
/// with status words, band LF(max) stored for two bands only, A/C/Z broadband), overloaded, and
/// RATING (R' with its reference curve, ten adaptation terms). Channel 2: GLOBAL with one
/// position, REVERB (T20 with a time of 0, secondary T, a broadband T and an overload function),
/// BGN. The correction table of channel 2 covers only 500 Hz.
void WriteBAProject(const TempTree &tree, const std::string &folder, BAChannels channels = BAChannels::Both,
                    int mode = 2);

/// A Vex415 reverberation measurement (mode 5), third octaves 500 Hz and 630 Hz: PROFILE (two
/// periods before the trigger; LAeq, LAF(max), band Leq, an overload function), then REVERB.
void WriteReverberationMeasurement(const std::string &path);

/// A Vex575 building-acoustics file (mode 6) of measurement type @p measType.
///
/// Survey types get the five octave bands 125 Hz to 2 kHz, "Engineering" types the twelve third
/// octaves 100 Hz to 1.25 kHz; @p positions measurement positions in every room object (0: the
/// objects hold only mean and standard deviation). Channel 2 holds GLOBAL, REVERB (T and k) and
/// BGN, channel 1 GLOBAL and RATING with every spectrum, reference curve and 24 terms.
void WriteBAMeasurement(const std::string &path, const std::string &measType, int positions = 2,
                        BAChannels channels = BAChannels::Both);

} // namespace vexhaul::test
