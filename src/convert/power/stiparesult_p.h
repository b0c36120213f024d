#pragma once

// The results of a STIPA measurement as the STIPA sheet and the STIPA overview read them: the
// result record, the speech levels per octave, the A-weighted level and the two marks. Also the
// FFT spectrum function the FFT sheet and the FFT overview read.

#include "platform/measreader/measreader.h"

#include <array>
#include <optional>

namespace convert {

namespace power {

/// The FFT spectrum of a result file.
inline const CFunction kFFTFunction(5, 0, 27);

/// Indexes in the STIPA result record (function 57, 24 floats).
constexpr int kNoiseFlag = 0;
constexpr int kFirstNoiseLevel = 1;
constexpr int kFirstModulation = 8;
constexpr int kModulationCount = 12;
constexpr int kSTI = 20;
constexpr int kSTICorrected = 21;
constexpr int kCIS = 22;
constexpr int kCISCorrected = 23;
constexpr int kRecordSize = 24;
/// Octaves 125 Hz to 8 kHz.
constexpr int kOctaveCount = 7;

/// "125Hz" .. "8.0kHz".
extern const char *const kOctaveList;
/// The modulation-frequency pairs of the octaves 250 Hz to 8 kHz, as list text.
extern const char *const kModulationList;

struct STIPAResult {
    std::array<float, kRecordSize> record{};
    /// Speech level Ls of the seven octaves.
    std::array<float, kOctaveCount> speech{};
    /// A-weighted level; missing when it does not load.
    float aLevel = kMissingValue;
    bool overloaded = false;
    /// A modulation index of 1.2 or more.
    bool questionable = false;

    /// True when background noise was measured (noise levels and corrected values present).
    bool HasNoise() const { return record[kNoiseFlag] != 0.0f; }
};

/// Loads the results of the selected report object.
///
/// @return nothing when the result record or the speech levels do not load
std::optional<STIPAResult> LoadSTIPAResult(FileInterface_T &reader);

} // namespace power

} // namespace convert
