#pragma once

// The content of a measurement file of our format, without the values: what the reader parses
// at open, what the builder (measbuilder.h) fills and what measdump prints. Field meanings are
// those of docs/measurement-file-format.md.
//
// @code
//   measreader::FileInfo info;                // the file's header
//   info.instrumentType = kTypeVex415;
//   info.names = {"Site", "Meas", "001"};
//   measreader::ObjectInfo global;            // a GLOBAL report object of one period
//   global.periodLength = {0, 10, 0, 0};      // ten minutes
//   global.refCurveFlags = kRefCurveEvaluated;
// @endcode

#include "platform/measreader/measreader.h"

#include <optional>
#include <string>
#include <vector>

namespace measreader {

/// Format version this code writes and reads.
constexpr int kFormatVersion = 1;
/// Channels are numbered 1..kMaxChannels.
constexpr int kMaxChannels = 4;

struct BuildingAcoustics {
    std::string measType; ///< list text of method and excitation, e.g. "Survey,Airborne"
    std::string excitationType;
    std::string ratingFormula;
    std::string ratingResolution;
    std::string bgnCorrection;
    std::string micCorrection;
    float roomArea = 0;   ///< m2
    float roomVolume = 0; ///< m3
    bool operator==(const BuildingAcoustics &) const = default;
};

struct Surface {
    std::string type;
    float length = 0; ///< metres
    float width = 0;
    float height = 0;
    float distance = 0;
    bool operator==(const Surface &) const = default;
};

struct Audiometer {
    float frequency = 0;  ///< Hz; -1 "below 20 Hz", -2 "above 17766 Hz"
    float distortion = 0; ///< %; -1 none
    float level = 0;      ///< LZeq, dB
    bool operator==(const Audiometer &) const = default;
};

struct FileInfo {
    int instrumentType = 7;
    int mode = 1;
    uint32_t instrumentId = 0; ///< serial number; 0 unknown
    uint32_t instrumentId2 = 0;
    std::string headerText14; ///< browser field at offset 54 (at most 14 bytes)
    std::string headerText50; ///< browser field at offset 68 (at most 50 bytes)
    int16_t headerNumber = 0; ///< browser field at offset 118
    std::array<std::string, 3> names;
    std::string modeText;
    std::optional<BuildingAcoustics> buildingAcoustics;
    std::optional<Surface> surface;
    std::optional<Audiometer> audiometer;
};

struct ChannelInfo {
    int number = 1;
    float fullscale = 0;   ///< dB
    float sensitivity = 0; ///< dB
    int bandwidth = 0;     ///< 0 broadband, 1 octave, 2 third octave, 3 1/12, 4 1/24
    int lowerBand = 0;
    int upperBand = 0;
    int correctionBase = 0; ///< band index of correction[0]
    std::vector<float> correction;
    std::string correctionText;
};

struct ObjectInfo {
    int type = 0;
    int periods = 1;
    int periodsBeforeTrigger = 0;
    dur_t periodLength;
    vex_time_t triggerTime;
    dur_t duration;
    int distributionClasses = 0;
    float distributionFirstClass = 0; ///< dB of class 0
    float distributionClassWidth = 0.5f;
    int fftLines = 0;
    float fftFirstFrequency = 0; ///< Hz of line 0
    float fftLineSpacing = 1;    ///< Hz between lines
    int fftAverages = 0;
    int pureTones = 0;
    int refCurveFlags = 0;
    std::vector<float> percentiles; ///< levels of percentile slots 1..8, in %
    std::vector<float> reverbPars;  ///< evaluation range start and end, dB below the start level
    std::vector<CMarker> markers;
    std::vector<vex_time_t> periodTimes; ///< optional explicit time per period
    /// optional explicit length per period (periods of a joined object that lasted differently)
    std::vector<dur_t> periodLengths;
};

struct FunctionInfo {
    CFunction function;
    int shape = kShapeBroadband;
    int periods = 0;        ///< stored periods (usually the object's)
    int firstBand = 0;      ///< banded/distribution: band index of the first stored band
    int bands = 1;          ///< banded/distribution: stored bands (FFT lines)
    int classes = 0;        ///< distribution: classes per band
    int recordSize = 0;     ///< record: floats per period
    bool hasStatus = false; ///< status words stored beside the values

    /// Floats per stored period.
    int64_t valuesPerPeriod() const;
};

} // namespace measreader
