#pragma once

// Builds measurement files of our format in memory and writes them: test fixtures, measgen and
// the demo data. The structures mirror the file (measmodel.h), with the values beside them.
//
// @code
//   measreader::MeasFile file;                       // Vex415 (type 7), level mode (1)
//   file.info.names = {"Site", "Meas", "001"};
//   auto &channel = file.addChannel(1).bands(1, 7, 12); // octaves 125 Hz .. 4 kHz
//   auto &global = channel.addObject(0);               // GLOBAL, one period
//   global.broadband(CFunction(5, 0, 2), {71.5f});      // LAeq
//   global.banded(CFunction(2, 0, 2), 7, 6, {60, 61, 62, 63, 64, 65});
//   file.write(tree.path("m.vbf"));
// @endcode
//
// Checks run at write time: channels are numbered 1 to 4, each once; a function's value count
// must be a whole number of periods and match its object's period count, status words (when
// given) must match the values, and explicit period times the periods. A failed check or write
// throws std::runtime_error and leaves no file.

#include "platform/measreader/measmodel.h"

#include <cstdint>
#include <string>
#include <vector>

namespace measreader {

/// A float holding the bits of @p value: the integer fields of a record (the surface count and
/// the impulsive flag of the sound-power summary) are stored this way.
float intBits(int32_t value);

struct FunctionData {
    FunctionInfo info;            ///< info.periods is filled in from the values at write time
    std::vector<float> values;    ///< period-major, valuesPerPeriod() floats per period
    std::vector<uint32_t> status; ///< empty, or one word per value

    /// Adds status words (one per value), e.g. bit 0 "@", bit 2 "?".
    FunctionData &withStatus(std::vector<uint32_t> words)
    {
        status = std::move(words);
        return *this;
    }
};

struct ReportObject {
    ObjectInfo info;
    std::vector<FunctionData> functions;

    /// One value per period.
    FunctionData &broadband(const CFunction &function, std::vector<float> values);
    /// @p bands values per period for bands @p firstBand .. firstBand + bands - 1.
    FunctionData &banded(const CFunction &function, int firstBand, int bands, std::vector<float> values);
    /// FFT spectrum: info.fftLines values per period (lines from index 0).
    FunctionData &fft(const CFunction &function, std::vector<float> values);
    /// Level distribution: per period the total, then @p classes values per band. A broadband
    /// distribution has one band (firstBand is then not used).
    FunctionData &distribution(const CFunction &function, int classes, std::vector<float> values,
                               int firstBand = 0, int bands = 1);
    /// A fixed record of @p recordSize floats per period (pure tones: 9 per tone; sound-power
    /// positions; the STIPA result; adaptation terms).
    FunctionData &record(const CFunction &function, int recordSize, std::vector<float> values);
    /// Adds a marker (type 5 = overload); periods count from the trigger.
    ReportObject &marker(int type, int firstPeriod, int lastPeriod, const std::string &name);
};

struct Channel {
    ChannelInfo info;
    std::vector<ReportObject> objects;

    /// Sets the band range of banded data (bandwidth 1 octave, 2 third, 3 1/12, 4 1/24 octave).
    Channel &bands(int bandwidth, int lowerBand, int upperBand);
    /// Appends a report object; objects of one type are numbered in the order they are added.
    ReportObject &addObject(int type, int periods = 1, int periodsBeforeTrigger = 0);
};

class MeasFile {
public:
    FileInfo info;
    std::vector<Channel> channels;

    /// Appends channel @p number (1..4).
    Channel &addChannel(int number);
    /// The channel with @p number; throws std::out_of_range when there is none.
    Channel &channel(int number);

    /// The whole file as bytes.
    std::vector<uint8_t> toBytes() const;
    /// Writes the file to @p path (a temporary file in the same folder, renamed over it).
    void write(const std::string &path) const;
};

/// Reads a file of our format back into the builder's structures, values included (measdump,
/// round-trip checks). A project folder is read through its VEX-423.VPF.
///
/// @throw int a MeasOpenError code, as the reader's constructor
MeasFile readFile(const std::string &path);

} // namespace measreader
