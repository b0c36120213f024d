/*
 * Reads bands, spectra, status words and present channels from a measurement reader and turns
 * codes and values into cell text. The reader keeps its selected channel, object and function
 * between calls: SelectObject moves that selection, LoadColumn builds on it, and LoadStatus reads
 * whichever function is current. Failed loads come back as an empty optional.
 */
#include "convert/buildingacoustics/bacommon_p.h"
#include "convert/buildingacoustics/buildingacousticsconvert.h"

#include "common/listtext.h"
#include "common/messages.h"
#include "common/pathutil.h"
#include "platform/log/log.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <new>

namespace convert {

namespace ba {

Bands ReadBands(const FileInterface_T &reader)
{
    Bands bands;
    bands.banded = reader.GetMeasBandwidth(bands.bandwidth) == 0;
    if (!bands.banded)
        bands.bandwidth = 0;
    reader.GetMeasLowerFrq(bands.lower);
    reader.GetMeasUpperFrq(bands.upper);
    // A range that runs backwards counts as one band rather than a negative number of rows.
    bands.count = bands.banded && bands.upper >= bands.lower ? bands.upper - bands.lower + 1 : 1;
    return bands;
}

std::string BandText(const FileInterface_T &reader, int band, int bandwidth)
{
    return reader.GetFrqStr("%s", band, bandwidth, false, 0);
}

std::string BandwidthText(int code, const char *other)
{
    static const char *const kTexts[] = {"1/1 Octave", "1/3 Octave", "1/12 Octave", "1/24 Octave"};
    if (code < 1 || code > 4)
        return other;
    return kTexts[code - 1];
}

bool SelectObject(FileInterface_T &reader, int channel, int type)
{
    // The channel comes first, since the object is looked up on it; when the object is refused,
    // the reader stays on the new channel.
    return reader.SetChannel(channel) == 0 && reader.SetA_Obj(type, 0, true) == 0;
}

std::optional<std::vector<float>> LoadColumn(FileInterface_T &reader, const SpectrumColumn &column, int bands)
{
    if (!SelectObject(reader, column.channel, column.object))
        return std::nullopt;
    return LoadFunction(reader, CFunction(kBandNetwork, 0, column.function), bands);
}

int Truncated(float value)
{
    // Only NaN differs from itself; it has to go before the cast, whose result would be undefined
    // for it.
    if (!(value == value))
        return 0;
    // Clamped as double because float cannot hold the largest int exactly: 3e9 gives 2147483647,
    // and -2.7 gives -2.
    const double clamped =
        std::clamp(static_cast<double>(value), static_cast<double>(std::numeric_limits<int>::min()),
                   static_cast<double>(std::numeric_limits<int>::max()));
    return static_cast<int>(clamped);
}

std::optional<std::vector<uint32_t>> LoadStatus(FileInterface_T &reader, int count)
{
    // The upper limit keeps the byte size count * 4 below from overflowing int.
    if (count <= 0 || count > std::numeric_limits<int>::max() / 4)
        return std::nullopt;
    std::vector<uint32_t> words(static_cast<std::size_t>(count), 0u);
    if (reader.LoadStatusBits(0, count, words.data(), count * 4) != 0)
        return std::nullopt;
    return words;
}

std::string StatusText(uint32_t status, float value)
{
    // A missing value shows no mark, even with status bits set; a present one with status 5 gives
    // "@?".
    if (value <= kMissingThreshold)
        return " ";
    std::string text;
    if (status & 0x1)
        text += "@";
    if (status & 0x4)
        text += "?";
    return text.empty() ? " " : text;
}

// Tries each channel in turn and leaves the reader on the last one it could select, so callers
// select their own channel afterwards.
std::vector<int> PresentChannels(FileInterface_T &reader)
{
    std::vector<int> channels;
    for (int channel = 1; channel <= kWorkBookChannels; ++channel) {
        FIP_A_OBJ_T objects[kMaxReportObjects];
        if (reader.SetChannel(channel) == 0 && reader.GetMeasA_Objs(objects, sizeof objects) == 0 &&
            objects[0].m_Count != -1)
            channels.push_back(channel);
    }
    return channels;
}

std::optional<std::string> FirstListElement(const std::string &text)
{
    const CMultiArray list(text);
    if (list.GetCount() == 0)
        return std::nullopt;
    // A nested list as first element is given back as its whole list text.
    const CMultiArray first = list.GetAt(0);
    return first.IsValue() ? first.GetValue() : first.ToString();
}

} // namespace ba

} // namespace convert
