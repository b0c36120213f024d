#pragma once

// The records of Vex407 (and TR407) raw files, their readers and the header probes the file
// browser uses to type a file.
//
// @code
//   RawFileHeader header;
//   if (IsVex407File(f, header) == 1)
//       list.setKind(DescribeVex407File(header), DescribeVex407Version(header));
// @endcode
//
// Block 0 is the header, block 1 the setup block, what follows depends on the measurement mode
// and the data kind. Each reader takes a stream opened for binary reading and positioned at the
// record, zeroes the record, reads its fields in file order and returns true only when every
// field was read in full. The list readers stop at the first record that fails.

#include "platform/rawvbf/rawvbf.h"

#include <cstdint>
#include <span>
#include <string>

namespace rawvbf {

/// Measurement modes of a Vex407 header.
namespace vex407mode {
constexpr uint8_t Level = 1, FreqScan = 2, Reverb = 3, Time = 4, Sequence = 5, Event = 6, PureTone = 7,
                  BandNarrow = 8, Calibration = 9, Print = 10;
}

/// Option bits of the setup block (offset 126).
constexpr uint16_t kVex407OptionKb = 0x2000;
constexpr uint16_t kVex407OptionPeakW = 0x0100;

/// Block 1 of every Vex407 file.
struct Vex407SetupBlock {
    char directoryName[6] = {};             ///< offset 1, no terminator
    uint8_t fileNumber[2] = {};             ///< offset 7, BCD
    uint8_t startDateTime[6] = {};          ///< offset 9, BCD
    uint8_t mainTimeConstant = 0;           ///< offset 15
    uint8_t measurementTime[3] = {};        ///< offset 16, BCD h m s
    uint8_t bandwidth = 0;                  ///< offset 19
    uint8_t frequency = 0;                  ///< offset 20
    uint8_t trigger = 0;                    ///< offset 21
    uint16_t triggerUpLevel = 0;            ///< offset 22, level word
    uint16_t triggerDownLevel = 0;          ///< offset 24, level word
    uint8_t triggerClock[3] = {};           ///< offset 26, BCD
    int16_t gain = 0;                       ///< offset 29, dB
    uint16_t senseLevel = 0;                ///< offset 31, level word
    uint32_t distributionCounter = 0;       ///< offset 33
    int16_t fullscale = 0;                  ///< offset 37: range top is fullscale + 90 dB
    uint16_t averageCounter = 0;            ///< offset 39
    uint8_t measurementTimeSetting[3] = {}; ///< offset 41, BCD
    uint8_t distributionStored = 0;         ///< offset 44
    int16_t percentiles[8] = {};            ///< offset 45, see Vex407PercentileTenths
    uint8_t triggerEndClock[3] = {};        ///< offset 61, BCD
    uint16_t eventThreshold = 0;            ///< offset 64, level word
    uint8_t eventStartDelay = 0;            ///< offset 66, s
    uint8_t eventEndDelay = 0;              ///< offset 67, s
    uint8_t freeFrequency[4] = {};          ///< offset 107, instrument float, Hz
    uint8_t endDateTime[6] = {};            ///< offset 111, BCD
    uint8_t timeDistributionStored = 0;     ///< offset 117 (looked at from version 0x2600 on)
    int16_t fftAverageCount = 0;            ///< offset 118
    uint16_t version = 0;                   ///< offset 124
    uint16_t options = 0;                   ///< offset 126
};

/// Level results (block 2 of Level, Band narrow, Event and older Pure tone data files).
struct Vex407LevelBlock {
    uint16_t minFast = 0, maxFast = 0, minSlow = 0, maxSlow = 0, minImpulse = 0, maxImpulse = 0;
    uint16_t sel = 0, leqImpulse = 0, leq = 0;
    uint16_t tmax5 = 0, tmax3 = 0, peakMinus = 0, peakPlus = 0, peakAbsolute = 0; ///< offset 24..33
    uint32_t samplesWithOverload = 0;                                             ///< offset 34
    uint32_t samplesWithoutOverload = 0;                                          ///< offset 38
    uint16_t percentileLevels[8] = {};                                            ///< offset 42
    uint16_t kbftm = 0;                                                           ///< offset 58
};

/// Event results (Event mode, data kind 3).
struct Vex407EventBlock {
    uint16_t maxFast = 0, maxSlow = 0, maxImpulse = 0; ///< offset 58
    uint8_t maxTime[3] = {};                           ///< offset 64, BCD
    uint16_t sel = 0;                                  ///< offset 67
    uint8_t overload = 0;                              ///< offset 69
};

/// Pure tone block (from version 0x3200).
struct Vex407FftBlock {
    uint16_t lineCount = 0;   ///< offset 0
    int16_t averageCount = 0; ///< offset 2
};

/// One spectrum line of a Pure tone file.
struct Vex407FftHeader {
    uint8_t frequency[4] = {};      ///< instrument float, Hz
    uint8_t deltaFrequency[4] = {}; ///< instrument float, Hz
    uint16_t kt = 0, lt = 0, lta = 0, kt2 = 0;
};

/// Freq scan setup (block 2 of Freq scan files).
struct Vex407FreqScanBlock {
    uint8_t scanStart = 0, scanEnd = 0, measurementType = 0, preWeighting = 0;
    uint8_t measurementTimeSetting[3] = {}; ///< BCD
    uint8_t noiseStatus = 0;
    int8_t noiseGain = 0;
    uint8_t noiseSequence = 0, noiseType = 0, noiseCentre = 0;
    uint8_t scanBandwidth = 0; ///< 255 = undefined
    uint8_t lowerTable = 0, upperTable = 0;
    uint8_t distribution = 0; ///< offset 16
    int16_t percentile = 0;   ///< offset 17, 0.1 %
};

/// One band of Freq scan or reverberation data: four 16-bit words.
struct Vex407BandRecord {
    uint16_t words[3] = {}; ///< Leq/min/max level words, or T20/T30/EDT RT words
    int16_t count = 0;      ///< 0 = the band holds no result
};

/// RT setup (block 2 of RT files).
struct Vex407ScanSetup {
    uint8_t scanStart = 0, scanEnd = 0, scan = 0, excitation = 0, noiseExcitationTime = 0;
    uint8_t backgroundNoiseLimit = 0, periodTime = 0, noiseStatus = 0;
    int8_t noiseGain = 0;
    uint8_t noiseSequence = 0, noiseType = 0, noiseCentre = 0, scanBandwidth = 0;
    uint8_t lowerTable = 0, upperTable = 0;
};

/// Time mode setup (block 2 of Time files) with the ring description.
struct Vex407PeriodSetup {
    int16_t shortPeriod = 0;      ///< offset 2, ms
    uint8_t longPeriod[3] = {};   ///< offset 4, BCD
    uint8_t periodSelect = 0;     ///< offset 7
    uint32_t totalPeriods = 0;    ///< offset 8
    uint32_t periodsBefore = 0;   ///< offset 12
    uint32_t periodsAfter = 0;    ///< offset 16
    uint8_t externalSampling = 0; ///< offset 20
    uint8_t logging[21] = {};     ///< offset 21; 18 parameters used
    int16_t percentiles[8] = {};  ///< offset 42
    int16_t kbftm = 0;            ///< offset 81, dB
    uint8_t recordBytes = 0;      ///< offset 101, R
    uint32_t firstWord = 0;       ///< offset 107, a
    uint32_t triggerWord = 0;     ///< offset 111, b
    uint32_t endWord = 0;         ///< offset 115, c
    uint32_t ringWords = 0;       ///< offset 123, N
    uint8_t overload = 0;         ///< offset 127
};

/// A marker of a Time file.
struct Vex407PeriodItem {
    uint8_t code = 0; ///< 0 ends the list
    uint32_t period = 0;
};

/// An integration area of a Time file.
struct Vex407IntegrationArea {
    uint32_t firstPeriod = 0;
    uint32_t lastPeriod = 0; ///< 999999 or more: empty slot
};

/// One entry of a Sequence file's table.
struct Vex407TableEntry {
    uint8_t measurementFile[2] = {}; ///< BCD, 0 = entry not active
    uint8_t printFile[2] = {};       ///< BCD
    uint8_t startTime[3] = {};       ///< BCD
    uint8_t restartPeriod[3] = {};   ///< BCD
    char directoryName[6] = {};
    uint8_t storeFile[2] = {}; ///< BCD
};

/// Print setup (block 2 of Print files).
struct Vex407PrintSetup {
    uint8_t formFeed = 0;                                            ///< offset 1
    uint8_t direction = 0;                                           ///< offset 3
    uint8_t levelItems[26] = {};                                     ///< offset 4
    uint8_t freqItems[5] = {};                                       ///< offset 30
    uint8_t rtItems[5] = {};                                         ///< offset 35
    uint8_t timeSetup = 0;                                           ///< offset 40
    uint8_t timeTable = 0;                                           ///< offset 41
    uint32_t firstPeriod = 0, lastPeriod = 0;                        ///< offset 42, 46
    int16_t dbTop = 0, dbRange = 0, dbGraduation = 0;                ///< offset 50
    int16_t percentTop = 0, percentRange = 0, percentGraduation = 0; ///< offset 56
    uint8_t upperFrequency = 0, lowerFrequency = 0;                  ///< offset 62
    int16_t octaveLength = 0;                                        ///< offset 64, mm
    uint32_t endPeriod = 0, startPeriod = 0;                         ///< offset 66, 70
    int16_t periodsPerCm = 0;                                        ///< offset 74
    int16_t rtTop = 0, rtRange = 0, rtGraduation = 0;                ///< offset 76, 0.1 s
    uint8_t markers = 0;                                             ///< offset 86
    uint8_t areas = 0;                                               ///< offset 87
};

/// Record sizes in the file.
constexpr std::size_t kVex407FftLineBytes = 16;
constexpr std::size_t kVex407BandRecordBytes = 8;
constexpr std::size_t kVex407PeriodItemBytes = 5;
constexpr std::size_t kVex407IntegrationAreaBytes = 8;
constexpr std::size_t kVex407TableEntryBytes = 18;

bool ReadVex407SetupBlock(FILE *file, Vex407SetupBlock &record);
bool ReadVex407LevelBlock(FILE *file, Vex407LevelBlock &record);
bool ReadVex407EventBlock(FILE *file, Vex407EventBlock &record);
bool ReadVex407FftBlock(FILE *file, Vex407FftBlock &record);
bool ReadVex407FftHeader(FILE *file, Vex407FftHeader &record);
bool ReadVex407FreqScanBlock(FILE *file, Vex407FreqScanBlock &record);
bool ReadVex407ScanSetup(FILE *file, Vex407ScanSetup &record);
bool ReadVex407FreqValues(FILE *file, Vex407BandRecord &record);
bool ReadVex407PeriodSetup(FILE *file, Vex407PeriodSetup &record);
bool ReadVex407PrintSetup(FILE *file, Vex407PrintSetup &record);

/// Reads @p count records into the front of @p records (a count below 1 reads nothing and
/// succeeds; a count above the span's size is cut to it). Stops at the first record that fails.
bool ReadVex407PeriodItems(FILE *file, std::span<Vex407PeriodItem> records, int16_t count);
bool ReadVex407PeriodPairs(FILE *file, std::span<Vex407IntegrationArea> records, int16_t count);
bool ReadVex407TableEntries(FILE *file, std::span<Vex407TableEntry> records, int16_t count);

/// Types a file from its header.
///
/// @param file   an open stream; it is rewound and left after the bytes read
/// @param header filled as far as it was read (meaningful for the results 0 and 1)
/// @return -6 the stream cannot be positioned at its start, -5 the 7 header bytes cannot be read,
///         1 family tag 151 or 0, 0 any other tag
int16_t IsVex407File(FILE *file, RawFileHeader &header);

/// The file's kind for the browser list: «Level data», «Freq scan setup», "Unknown" for a file of
/// another family.
std::string DescribeVex407File(const RawFileHeader &header);

/// The family tag and the firmware version for the browser list, «151 ver. 2.60».
std::string DescribeVex407Version(const RawFileHeader &header);

/// True when @p tag marks a Vex407 file (151, or 0 of old files).
inline bool IsVex407FamilyTag(unsigned tag)
{
    return tag == kVex407FamilyTag || tag == 0;
}

} // namespace rawvbf
