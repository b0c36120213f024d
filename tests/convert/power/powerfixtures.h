#pragma once

// Sound-power, FFT, STIPA and Vex952 measurements for the conversion and overview tests, made
// with the measurement-file builder.

#include <string>

namespace vexhaul::test {

/// A Vex575 sound-power measurement (mode 2), name parts "Plant", "", "Pump 3", a surface block
/// and report object 17 with the 40 positions (position p: LAeq 70 + p / 10, LAIeq + 1, LCpeak
/// + 20, BGN 40, DirIndex 0.5, ImpIndex 1.5) and the summary (10 surfaces, area 23.75 m²).
///
/// @param backgroundCorrected  with the background level and its corrections K1 and K2; without,
///                             they are stored as missing values and K1 as 0
/// @param overloaded           with an overload marker
void WritePowerMeasurement(const std::string &path, bool backgroundCorrected, bool overloaded = false);

/// A Vex562 FFT measurement (mode 8) of @p lines lines from 0 Hz in steps of 12.5 Hz, line i
/// at 20 + i / 10 dB, triggered 2026-03-02 14:05:09.250, 16 averages.
void WriteFFTMeasurement(const std::string &path, int lines, bool overloaded = false);

/// A Vex415 STIPA measurement (mode 7), octaves 125 Hz to 8 kHz.
///
/// @param withNoise  background noise measured (noise levels, corrected STI and CIS)
/// @param sti        the STI; the corrected STI is 0.05 lower, the CIS sti + 0.2
/// @param maxIndex   the largest of the twelve modulation indices
void WriteSTIPAMeasurement(const std::string &path, bool withNoise, float sti = 0.62f, float maxIndex = 0.9f);

} // namespace vexhaul::test
