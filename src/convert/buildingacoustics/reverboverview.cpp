// The reverberation overview: one workbook "Reverberation(Overview)_<date>" with a sheet per
// reverberation function (T and the secondary T) and one row per file. The first file fixes the
// channels with reverberation data, the bands and the period count; a later file that differs
// gets no row.
//
// Columns: 1 file name, 2 trigger time, 3 overload, then per channel band count + 2 groups of
// three columns (Vex423: mean, deviation, status) or two (value, status): one group per band,
// then one per broadband reverberation function of the channel.

#include "common/listtext.h"
#include "common/pathutil.h"
#include "convert/buildingacoustics/bacommon_p.h"
#include "convert/buildingacoustics/buildingacousticsconvert.h"
#include "convert/overviewfile.h"
#include "platform/log/log.h"

#include <algorithm>
#include <cstdio>

namespace convert {

using namespace ba;

struct BuildingAcousticsConvert::ReverberationLayout {
    /// Channels (1..4) whose REVERB object holds a reverberation function, in order.
    std::vector<int> channels;
    Bands bands;
    int periods = 0;
    /// Group width: 3 for Vex423 files, else 2.
    int width = 2;

    int GroupsPerChannel() const { return bands.count + 2; }
    /// First column of group @p group of the @p k-th channel with reverberation data.
    int Column(int k, int group) const { return 4 + width * (k * GroupsPerChannel() + group); }
};

namespace {

constexpr int kPrimaryFunction = 23;
constexpr int kSecondaryFunction = 24;
constexpr int kVex423 = 3;
constexpr int kVex415 = 7;

CFunction reverbFunction(int code)
{
    return CFunction(kBandNetwork, 0, code);
}

/// Selects @p channel and its REVERB object.
bool selectReverb(FileInterface_T &reader, int channel)
{
    return SelectObject(reader, channel, kReverbObject);
}

/// The broadband functions of the selected object that get a group, with their list positions:
/// neither overload functions nor band functions, at most two.
std::vector<CFunction> groupFunctions(FileInterface_T &reader)
{
    std::vector<CFunction> functions;
    int count = 0;
    if (reader.GetMeas_nFunctions(count) != 0)
        return functions;
    for (int i = 0; i < count && functions.size() < 2; ++i) {
        CFunction function;
        if (reader.GetMeasFunction(function, i) != 0)
            continue;
        if (function.m_Function == kOverloadFunction || function.m_Network == kBandNetwork)
            continue;
        functions.push_back(function);
    }
    return functions;
}

bool hasReverbFunction(const FileInterface_T &reader)
{
    return reader.IsFunctionMeasured(reverbFunction(kPrimaryFunction)) ||
           reader.IsFunctionMeasured(reverbFunction(kSecondaryFunction));
}

/// The bands of channel 1 and the period count of the first of @p channels (0 without one).
void readBandsAndPeriods(FileInterface_T &reader, const std::vector<int> &channels, Bands &bands, int &periods)
{
    reader.SetChannel(1);
    bands = ReadBands(reader);
    periods = 0;
    if (!channels.empty() && selectReverb(reader, channels.front()))
        reader.GetMeas_nPrds(periods);
}

BuildingAcousticsConvert::ReverberationLayout readLayout(FileInterface_T &reader, int type)
{
    BuildingAcousticsConvert::ReverberationLayout layout;
    layout.width = type == kVex423 ? 3 : 2;
    for (int channel : PresentChannels(reader)) {
        if (selectReverb(reader, channel) && hasReverbFunction(reader))
            layout.channels.push_back(channel);
    }
    readBandsAndPeriods(reader, layout.channels, layout.bands, layout.periods);
    return layout;
}

/// True when a later file has the first file's number of reverberation channels with objects,
/// its period count and its band range.
bool accepts(FileInterface_T &reader, const BuildingAcousticsConvert::ReverberationLayout &layout)
{
    const std::vector<int> present = PresentChannels(reader);
    const auto withObjects = std::count_if(layout.channels.begin(), layout.channels.end(), [&](int channel) {
        return std::find(present.begin(), present.end(), channel) != present.end();
    });
    if (static_cast<std::size_t>(withObjects) != layout.channels.size())
        return false;
    Bands bands;
    int periods = 0;
    readBandsAndPeriods(reader, layout.channels, bands, periods);
    return periods == layout.periods && bands.lower == layout.bands.lower && bands.upper == layout.bands.upper;
}

/// The function text of @p function with the reverberation parameters of the selected object.
std::string functionText(FileInterface_T &reader, const CFunction &function)
{
    std::vector<float> pars;
    reader.SetFunction(function);
    reader.GetMeasBA_RT_Pars(pars);
    return function.ToString(nullptr, &pars, false, 0);
}

void writeHeadings(CGenericWorkBook &workbook, FileInterface_T &reader,
                   const BuildingAcousticsConvert::ReverberationLayout &layout, int code, int type)
{
    const std::string text = functionText(reader, reverbFunction(code));
    const int channels = static_cast<int>(layout.channels.size());
    const int bands = layout.bands.count;

    workbook.SetCellText(1, 2, text);
    for (int k = 0; k < channels; ++k) {
        char label[32];
        std::snprintf(label, sizeof label, "Channel: %d", layout.channels[static_cast<std::size_t>(k)]);
        workbook.SetCellText(1, layout.Column(k, 0), label);
    }

    const char *title = type == kVex415 ? "Reverberation time - "
                        : code == kPrimaryFunction ? "Primary reverberation time - "
                                                   : "Secondary reverberation time - ";
    workbook.SetCellText(2, 1, title);
    workbook.SetCellText(2, 2, text);
    for (int k = 0; k < channels; ++k) {
        for (int b = 0; b < bands; ++b)
            workbook.SetCellText(2, layout.Column(k, b),
                                 BandText(reader, layout.bands.lower + b, layout.bands.bandwidth));
        if (!selectReverb(reader, layout.channels[static_cast<std::size_t>(k)]))
            continue;
        const std::vector<CFunction> functions = groupFunctions(reader);
        for (std::size_t i = 0; i < functions.size(); ++i)
            workbook.SetCellText(2, layout.Column(k, bands + static_cast<int>(i)), functionText(reader, functions[i]));
    }

    for (int k = 0; k < channels; ++k) {
        for (int b = 0; b < bands; ++b) {
            const int column = layout.Column(k, b);
            if (layout.width == 3) {
                workbook.SetCellText(3, column, text + " mean (sec)");
                workbook.SetCellText(3, column + 1, text + " stdev (sec)");
                workbook.SetCellText(3, column + 2, "Status");
            } else {
                workbook.SetCellText(3, column, text + " (sec)");
                workbook.SetCellText(3, column + 1, " Status");
            }
        }
    }
}

/// Fills one group from the current function's first periods: the mean (and in a three-column
/// group the deviation) as seconds, "N/A" where there is no time, then the status.
void writeGroup(CGenericWorkBook &workbook, FileInterface_T &reader, int row, int column, int periods, int width)
{
    // The deviation is read from period 1 even when the file stores fewer periods.
    const auto values = Load(reader, 0, periods, std::max(periods, 2));
    const auto status = LoadStatus(reader, periods);
    if (!values || !status)
        return;
    const auto time = [&](int at, float value) {
        if (value > 0.0f)
            workbook.SetCellNumber(row, at, value);
        else
            workbook.SetCellText(row, at, "N/A");
    };
    time(column, (*values)[0]);
    if (width == 3)
        time(column + 1, (*values)[1]);
    workbook.SetCellText(row, column + width - 1, StatusText(status->front(), (*values)[0]));
}

} // namespace

std::string BuildingAcousticsConvert::MakeReverberationOverview(const FileIdList &files, const std::string &folder, int kind,
                                                     int type)
{
    CGenericWorkBook workbook;
    workbook.Create(kind);
    workbook.m_Folder = folder;
    workbook.m_BaseName = "Reverberation(Overview)_" + GetDateStamp();
    std::optional<ReverberationLayout> layout;
    // Sheet of each reverberation function; 0 when the first file made none for it.
    int sheets[2] = {0, 0};
    int row = 4;
    try {
        for (const FILE_ID &item : files) {
            const std::string path = UnescapeListText(item.m_Path);
            // A file that cannot be read any more is named and left out.
            std::unique_ptr<FileInterface_T> opened = OpenOverviewFile(path);
            if (!opened)
                continue;
            FileInterface_T &reader = *opened;
            reader.SetDataFormat(2);
            reader.SetXferFormat(1);
            reader.SetA_Obj(kReverbObject, 0, true);
            reader.Set_nFrqs(1);
            reader.SetChannel(1);
            if (!layout) {
                layout = readLayout(reader, type);
                int made = 0;
                for (int i = 0; i < 2 && !layout->channels.empty(); ++i) {
                    const int code = kPrimaryFunction + i;
                    if (!selectReverb(reader, layout->channels.front()) ||
                        !reader.IsFunctionMeasured(reverbFunction(code)))
                        continue;
                    sheets[i] = ++made;
                    workbook.InsertSheets(made, 1);
                    workbook.SetSheetName(made, functionText(reader, reverbFunction(code)));
                    workbook.SelectSheet(made);
                    writeHeadings(workbook, reader, *layout, code, type);
                }
            } else if (!accepts(reader, *layout)) {
                continue;
            }

            for (int i = 0; i < 2 && !layout->channels.empty(); ++i) {
                const CFunction function = reverbFunction(kPrimaryFunction + i);
                if (sheets[i] == 0 || !selectReverb(reader, layout->channels.front()) ||
                    !reader.IsFunctionMeasured(function))
                    continue;
                workbook.SelectSheet(sheets[i]);
                workbook.SetCellText(row, 1, GetFileName(path));
                workbook.SetCellText(row, 2, TrigTimeText(reader));
                GetReverberationStatus(workbook, row, function, type, reader, *layout);
            }
            ++row;
        }
    } catch (...) {
        vexlog::WriteCaught("convert", "reverberation overview");
        // A file that cannot be read half way ends the walk; the rows written so far are saved.
    }
    return SaveOverview(workbook);
}

void BuildingAcousticsConvert::GetReverberationStatus(CGenericWorkBook &workbook, int row, const CFunction &function, int,
                                           FileInterface_T &reader, const ReverberationLayout &layout)
{
    bool overloaded = false;
    for (int channel : layout.channels) {
        if (selectReverb(reader, channel) && HasOverloadMarker(reader))
            overloaded = true;
    }
    if (overloaded)
        workbook.SetCellText(row, 3, "OVL");

    const int decimals = GetDecimalsSetting();
    const int bands = layout.bands.count;
    for (std::size_t k = 0; k < layout.channels.size(); ++k) {
        const int channelIndex = static_cast<int>(k);
        if (!selectReverb(reader, layout.channels[k]))
            continue;
        workbook.SetDecimals("0.00", decimals);
        reader.Set_nFrqs(1);
        reader.SetFunction(function);
        for (int b = 0; b < bands; ++b) {
            reader.m_FirstFrqInx = layout.bands.lower + b;
            writeGroup(workbook, reader, row, layout.Column(channelIndex, b), layout.periods, layout.width);
        }
        const std::vector<CFunction> functions = groupFunctions(reader);
        for (std::size_t i = 0; i < functions.size(); ++i) {
            reader.SetFunction(functions[i]);
            writeGroup(workbook, reader, row, layout.Column(channelIndex, bands + static_cast<int>(i)),
                       layout.periods, layout.width);
        }
    }
}

} // namespace convert
