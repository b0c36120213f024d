#pragma once

// The records of Vex412 raw files, their readers, the level-word encoding and the header probes
// the file browser uses to type a file.
//
// @code
//   RawFileHeader header;
//   if (IsVex412File(f, header) == 1)
//       list.setKind(DescribeVex412File(header), DescribeVex412Version(header));
//   Vex412SetupBlock setup;
//   Vex412LeqBlock leq;
//   if (ReadVex412SetupBlock(f, setup) && ReadVex412LeqBlock(f, leq) && !IsVex412LevelZero(leq.a[6]))
//       double laeq = Vex412LevelToDb(leq.a[6]);
// @endcode
//
// A Vex412 file starts with the same seven-byte header as a Vex407 file (family tag 156), then
// the setup block (offset 128) and, for data files, the data of its mode from offset 256. Each
// reader takes a stream opened for binary reading and positioned at the record, zeroes the
// record, reads every field in file order (also after one failed) and returns true only when
// all were read in full. The list readers stop at the first record that fails.

#include "platform/rawvbf/rawvbf.h"

#include <cstdint>
#include <span>
#include <string>

namespace rawvbf {

/// Measurement modes of a Vex412 header.
namespace vex412mode {
constexpr uint8_t None = 0, Level = 1, Power = 2, Kommune = 3;
}

/// Option bit of the setup block (offset 126): logged parameters selected per time weighting.
constexpr uint16_t kVex412OptionPerWeighting = 0x40;

/// Block 1 of every Vex412 file.
struct Vex412SetupBlock {
    char directoryName[6] = {};             ///< offset 0, no terminator
    uint8_t fileNumber[2] = {};             ///< offset 6, BCD
    uint8_t startDateTime[6] = {};          ///< offset 9, BCD day month year hour minute second
    uint8_t endDateTime[6] = {};            ///< offset 15, BCD
    uint8_t measurementTimeSetting[3] = {}; ///< offset 21, BCD h m s
    uint8_t longPeriodTime[3] = {};         ///< offset 24, BCD h m s
    uint8_t shortPeriodTime = 0;            ///< offset 27, 1/128 s
    uint8_t periodTimeSelect = 0;           ///< offset 28: 0 periods of at least one second
    uint8_t mainTimeConstant = 0;           ///< offset 29: 0 FAST, 1 SLOW, 2 IMP.
    uint8_t networks = 0;                   ///< offset 30: 0 A & C, 1 C & A, 2 A & C-A
    int16_t percentiles[8] = {};            ///< offset 31, settings P1..P8 in 0.1 %
    uint8_t loggedParameters[6] = {};       ///< offset 47, bit masks per network and time weighting
    uint8_t autoStore = 0;                  ///< offset 53: 0 Manual, 1 Automatic, 2 Repeat, 3 Synchro
    uint8_t gainStep = 0;                   ///< offset 54: gain = 10 g - 10 dB
    int16_t fullscale = 0;                  ///< offset 55, dB
    uint8_t polarization = 0;               ///< offset 61: 0 0V, 1 200V
    uint8_t distributionStored = 0;         ///< offset 62
    uint8_t surfaceType = 0;                ///< offset 65 (Power mode)
    int16_t surfaceLength = 0;              ///< offset 66, cm
    int16_t surfaceWidth = 0;               ///< offset 68, cm
    int16_t surfaceHeight = 0;              ///< offset 70, cm
    int16_t surfaceDistance = 0;            ///< offset 72, cm
    int16_t surfaceRadius = 0;              ///< offset 74, cm
    int16_t k2 = 0;                         ///< offset 76, level word of kind 5; above 896 too high
    uint8_t dayPeriods[6][4] = {};          ///< offset 78 (Kommune): BCD hhmm from, hhmm until
    uint8_t nightFrom[2] = {};              ///< offset 102, BCD hhmm
    uint8_t nightUntil[2] = {};             ///< offset 104, BCD hhmm
    uint16_t dayToneCorrections[6] = {};    ///< offset 106, level words
    uint16_t nightToneCorrection = 0;       ///< offset 118, level word
    uint16_t version = 0;                   ///< offset 124: firmware version (used over the header's)
    uint16_t options = 0;                   ///< offset 126
};

/// Indexes into Vex412LeqBlock::a and ::c, the thirteen levels of one network in file order.
namespace vex412level {
constexpr int MaxFast = 0, MaxSlow = 1, MaxImpulse = 2, MinFast = 3, MinSlow = 4, MinImpulse = 5, Leq = 6,
              LeqImpulse = 7, Sel = 8, SelImpulse = 9, Peak = 10, Tmax5Fast = 11, Tmax5Impulse = 12;
}

/// Level results (offset 256 of a Level data file).
struct Vex412LeqBlock {
    uint16_t calibration = 0;          ///< offset 0, level word kind 0
    uint8_t measurementTime[3] = {};   ///< offset 2, BCD h m s
    uint8_t overload = 0;              ///< offset 5: other than 0 overloaded
    uint16_t a[13] = {};               ///< offset 6, A-weighted, see vex412level
    uint16_t c[13] = {};               ///< offset 32, C-weighted
    uint8_t distributionPresent = 0;   ///< offset 58
    int32_t distributionCounter = 0;   ///< offset 59
    uint16_t percentileLevels[8] = {}; ///< offset 63, for the settings P1..P8
    int16_t markerBytes = 0;           ///< offset 113: n, bytes of the marker list
    uint8_t bytesPerPeriod = 0;        ///< offset 115: s
    int32_t samplePosition = 0;        ///< offset 116: a
    int32_t referencePosition = 0;     ///< offset 120: b
    int32_t endPosition = 0;           ///< offset 124: c
};

/// One marker of a Level file (15 bytes).
struct Vex412LeqItem {
    uint8_t marker = 0; ///< character in bits 0..6; 0 ends the list
    int32_t firstPeriod = 0;
    int32_t lastPeriod = 0;
};

/// Power results (offset 256 of a Power data file).
struct Vex412PowerBlock {
    uint16_t calibration = 0;
    uint8_t measurementTime[3] = {};
    uint8_t impulsive = 0;   ///< offset 6: 0 NO, 1 YES
    uint16_t lw = 0;         ///< offset 7, level word kind 1; bit 15 overloaded
    uint16_t k1 = 0;         ///< offset 9, level word kind 5; 384 too high
    int32_t surfaceArea = 0; ///< offset 11, 0.01 m2
};

/// One measurement position of a Power file (12 bytes); 41 of them, the last the sum.
struct Vex412PowerItem {
    uint16_t leqA = 0, leqAI = 0, peakC = 0, bgn = 0, di = 0, imp = 0;
};

/// Kommune results, first block (119 bytes).
struct Vex412DayNightBlock {
    uint16_t calibration = 0;
    uint8_t measurementTime[3] = {};
    uint8_t dayNight = 0; ///< offset 6: 1 night, other day
    uint16_t leq[7] = {}, leqImpulse[7] = {}, tmax5Fast[7] = {}, maxFast[7] = {}, minFast[7] = {},
             sel[7] = {}, peakC[7] = {};
};

/// Kommune results, second block (127 bytes).
struct Vex412DayNightBlock2 {
    uint16_t lm[7] = {};
    uint16_t lf[7] = {};
    uint16_t bgnCorrection[7] = {};
    uint16_t assessment = 0;     ///< bit 15 overloaded
    int16_t ldiff[7] = {};       ///< 1/128 dB
    uint8_t measured[7][6] = {}; ///< BCD h m s from, h m s until; first byte 0 not measured
};

constexpr std::size_t kVex412LeqItemBytes = 15;
constexpr std::size_t kVex412PowerItemBytes = 12;
/// Classes of a Level file's distribution: fullscale - 80 dB .. fullscale in 0.5 dB steps.
constexpr int kVex412DistributionClasses = 161;

bool ReadVex412SetupBlock(FILE *file, Vex412SetupBlock &record);
bool ReadVex412LeqBlock(FILE *file, Vex412LeqBlock &record);
bool ReadVex412PowerBlock(FILE *file, Vex412PowerBlock &record);
bool ReadVex412DayNightBlock(FILE *file, Vex412DayNightBlock &record);
bool ReadVex412DayNightBlock2(FILE *file, Vex412DayNightBlock2 &record);

/// Reads @p count records into the front of @p records (a count below 1 reads nothing and
/// succeeds; a count above the span's size is cut to it). Stops at the first record that fails.
bool ReadVex412LeqItems(FILE *file, std::span<Vex412LeqItem> records, int16_t count);
bool ReadVex412PowerItems(FILE *file, std::span<Vex412PowerItem> records, int16_t count);

/// Types a file from its header.
///
/// @param file   an open stream; it is rewound and left after the bytes read
/// @param header filled as far as it was read
/// @return -6 the stream cannot be positioned at its start, -5 the 7 header bytes cannot be read,
///         1 family tag 156, 0 any other tag
int16_t IsVex412File(FILE *file, RawFileHeader &header);

/// The file's kind for the browser list: «Level  data», «Power setup», "Unknown" for a file of
/// another family.
std::string DescribeVex412File(const RawFileHeader &header);

/// The family tag and the firmware version for the browser list, «156 ver. 2.00».
std::string DescribeVex412Version(const RawFileHeader &header);

/// True when the word holds no level (its low 15 bits are 0).
inline bool IsVex412LevelZero(uint16_t word)
{
    return (word & 0x7FFF) == 0;
}

/// The level of a word in dB: 1/128 dB from -64 dB, rounded to 0.1 dB; bit 15 is not part of it.
double Vex412LevelToDb(uint16_t word);

} // namespace rawvbf
