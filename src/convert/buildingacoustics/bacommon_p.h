#pragma once

// What the building-acoustics and reverberation writers share: the band range of the selected
// channel, spectrum columns, status marks and the present channels (the loads every family
// shares are in convert/readerloads.h).

#include "convert/converterhelpers.h"
#include "convert/readerloads.h"
#include "convert/sheettexts.h"
#include "convert/workbook/genericworkbook.h"

#include <optional>
#include <string>
#include <vector>

namespace convert {

namespace ba {

// The shared loads read as this folder's own.
using namespace readerloads;

/// Report-object types of building-acoustics files.
constexpr int kGlobalObject = 0;
constexpr int kProfileObject = 6;
constexpr int kReverbObject = 9;
constexpr int kBgnObject = 15;
constexpr int kRatingObject = 16;

/// Networks and functions.
constexpr int kBandNetwork = 2;
constexpr int kOverloadFunction = 8;
constexpr int kDistributionFunction = 20;
constexpr int kTermsFunction = 54;

/// Most floats a record load (adaptation terms) takes; records are far smaller.
constexpr int kRecordCapacity = 5000;

/// Band range of the selected channel.
struct Bands {
    /// True when the channel has bands (GetMeasBandwidth answered 0).
    bool banded = false;
    int bandwidth = 0;
    int lower = 0;
    int upper = 0;
    /// upper - lower + 1 for banded data, else 1.
    int count = 1;
};

/// Reads the band range of the reader's selected channel.
Bands ReadBands(const FileInterface_T &reader);

/// Text of band @p band as the reader gives it for @p bandwidth ("500 Hz", "1.0 kHz").
std::string BandText(const FileInterface_T &reader, int band, int bandwidth);

/// "1/1 Octave", "1/3 Octave", "1/12 Octave", "1/24 Octave" for codes 1 to 4, @p other else.
std::string BandwidthText(int code, const char *other);

/// Selects @p channel and the first report object of @p type on it.
bool SelectObject(FileInterface_T &reader, int channel, int type);

/// A band function (network 2, no time weighting) of one report object of one channel, and
/// the number pattern it is written with: a column of the survey, engineering and overview
/// tables.
struct SpectrumColumn {
    int column;
    int channel;
    int object;
    int function;
    const char *pattern;
};

/// Selects the column's channel and object and loads period 0 of its function, @p bands values
/// from the reader's band window (Set_nFrqs and m_FirstFrqInx are the caller's).
std::optional<std::vector<float>> LoadColumn(FileInterface_T &reader, const SpectrumColumn &column,
                                             int bands);

/// @p value truncated toward zero, clamped to the int range (0 for a value that is no number).
int Truncated(float value);

/// True when @p text contains @p word.
inline bool Contains(const std::string &text, const char *word)
{
    return text.find(word) != std::string::npos;
}

/// Status words of @p count periods of the current function from period 0.
///
/// @return the words; empty when the load failed
std::optional<std::vector<uint32_t>> LoadStatus(FileInterface_T &reader, int count);

/// "@" for status bit 0, "?" for bit 2; " " when neither is set or @p value is missing.
std::string StatusText(uint32_t status, float value);

/// Channel numbers (1..4) that hold report objects, in order.
std::vector<int> PresentChannels(FileInterface_T &reader);

/// The first element of a parsed list text (a single value is its own first element); empty
/// when the text holds no element.
std::optional<std::string> FirstListElement(const std::string &text);



} // namespace ba

} // namespace convert
