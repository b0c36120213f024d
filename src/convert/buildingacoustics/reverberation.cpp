// Reverberation measurements: a workbook "<name>_Reverberation" with the sheet "Setup", one
// "Reverberation" sheet per REVERB object and one decay-history sheet per function of each
// PROFILE object.

#include "common/appservices.h"
#include "common/messages.h"
#include "common/pathutil.h"
#include "convert/buildingacoustics/bacommon_p.h"
#include "convert/buildingacoustics/buildingacousticsconvert.h"
#include "convert/conversionrequest.h"
#include "convert/measname.h"
#include "convert/nametables.h"
#include "convert/workbooksave.h"
#include "platform/ui/ui.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace convert {

using namespace ba;

namespace {

/// Bands and periods an old spreadsheet takes on a history sheet.
constexpr int kMaxOldBands = 245;
constexpr int kMaxOldPeriods = 65535;

std::string periodTime(const FileInterface_T &reader, int index)
{
    vex_time_t time;
    if (reader.Prd2AbsTime(time, index) != 0)
        return {};
    char text[64];
    std::snprintf(text, sizeof text, "(%04d-%02d-%02d %02d:%02d:%02d.%03d)", time.year, time.month, time.day,
                  time.hour, time.minute, time.second, time.millisecond);
    return text;
}

/// Name of band @p band in a history sheet: the name tables for octaves and third octaves, the
/// reader's text for finer bandwidths (the tables hold none for them).
std::string historyBandName(const FileInterface_T &reader, int band, int bandwidth)
{
    if (bandwidth == kBandwidthTwelfthOctave || bandwidth == kBandwidthTwentyFourthOctave)
        return BandText(reader, band, bandwidth);
    return BandName(bandwidth == kBandwidthThirdOctave ? kBandwidthThirdOctave : kBandwidthOctave, band);
}

void showFunctionError(int result)
{
    char text[64];
    std::snprintf(text, sizeof text, "Error %d getting function", result);
    ShowMessage(text);
}

} // namespace

std::string BuildingAcousticsConvert::ConvertReverberation()
{
    FileInterface_T &reader = *m_pReader;
    reader.SetChannel(1);
    m_MeasName = ComposeMeasName(reader, "");
    reader.SetDataFormat(2);
    reader.SetXferFormat(1);
    return WriteOneWorkBook("reverberation workbook", "_Reverberation",
                            [&](CGenericWorkBook &workbook, ui::BusyIndication &busy) {
                                int sheet = 1;
                                WriteReverberationSetup(workbook, sheet++, "Setup", 0, m_Request.kind);
                                busy.setMessage(m_MeasName);

                                std::vector<CA_Obj> objects;
                                if (reader.SetChannel(1) == 0 && reader.GetMeasA_Objs(objects) == 0) {
                                    for (const CA_Obj &object : objects) {
                                        if (object.m_Type == -1)
                                            break;
                                        if (reader.SetA_Obj(object.m_Type, 0, true) != 0)
                                            continue;
                                        if (object.m_Type == kProfileObject)
                                            WriteReverberationHistory(workbook, sheet, object.m_Type, 0,
                                                                      m_Request.kind);
                                        else if (object.m_Type == kReverbObject)
                                            AddReverberationSheet(workbook, sheet, 0, 0, m_Request.kind);
                                    }
                                }
                                return true;
                            });
}

void BuildingAcousticsConvert::WriteReverberationSetup(CGenericWorkBook &workbook, int sheet, const std::string &name,
                                            int, int kind)
{
    WriteResultSetupHead(workbook, sheet, name, kind);
    FileInterface_T &reader = *m_pReader;
    std::string excitation;
    workbook.SetCellText(4, 1, "Excitation type: ");
    if (reader.GetMeasBA_ExcitationType(excitation) == 0)
        workbook.SetCellText(4, 2, excitation);

    const Bands bands = ReadBands(reader);
    workbook.SetCellText(5, 1, "Bandwith:");
    if (bands.banded)
        workbook.SetCellText(5, 2, BandwidthText(bands.bandwidth, "Off"));
    workbook.SetCellText(6, 1, "Lower Freqency:");
    workbook.SetCellText(6, 2, BandText(reader, bands.lower, bands.bandwidth));
    workbook.SetCellText(7, 1, "Upper Freqency:");
    workbook.SetCellText(7, 2, BandText(reader, bands.upper, bands.bandwidth));

    float fullscale = 0;
    workbook.SetCellText(8, 1, "Full scale");
    if (reader.GetMeasFullscale(fullscale) == 0)
        workbook.SetCellNumber(8, 2, fullscale);
    workbook.SetCellText(8, 3, "dB");
    workbook.SetDecimals("0.0", GetDecimalsSetting());
    float sensitivity = 0;
    workbook.SetCellText(9, 1, "Sensitivity");
    if (reader.GetMeasSens(sensitivity) == 0)
        workbook.SetCellNumber(9, 2, sensitivity);
    workbook.SetCellText(9, 3, "dB");
}

void BuildingAcousticsConvert::AddReverberationSheet(CGenericWorkBook &workbook, int &sheet, int, int, int kind)
{
    WriteReverberation(workbook, sheet, kind, 0);
    ++sheet;
}

void BuildingAcousticsConvert::WriteReverberationHistory(CGenericWorkBook &workbook, int, int, int, int kind)
{
    FileInterface_T &reader = *m_pReader;
    reader.SetDataFormat(2);
    reader.SetXferFormat(1);
    int before = 0;
    int periods = 0;
    reader.GetMeasPrdsBfTrig(before);
    reader.GetMeas_nPrds(periods);
    periods = std::max(0, periods);
    const Bands bands = ReadBands(reader);
    int bandCount = bands.count;
    if (IsOldSpreadsheet(workbook, kind)) {
        if (bandCount > kMaxOldBands) {
            ShowMessageId(IDS_TOO_MANY_FREQUENCIES);
            bandCount = kMaxOldBands;
        }
        periods = std::min(periods, kMaxOldPeriods);
    }

    int functions = 0;
    if (const int result = reader.GetMeas_nFunctions(functions); result != 0) {
        showFunctionError(result);
        return;
    }
    std::vector<float> percentiles;
    reader.GetMeasPercVals(percentiles);
    const int decimals = GetDecimalsSetting();

    for (int i = 0; i < functions; ++i) {
        CFunction function;
        // A failed read holds no codes, so it is reported before the codes are looked at.
        if (const int result = reader.GetMeasFunction(function, i); result != 0) {
            showFunctionError(result);
            return;
        }
        if (function.m_Function == kOverloadFunction || function.m_Function == kDistributionFunction)
            continue;
        workbook.InsertSheets(2, 1);
        workbook.SetSheetName(2, function.ToString());
        workbook.SelectSheet(2);
        const std::string text = function.ToString(&percentiles, nullptr, true, 0);
        const bool banded = function.m_Network == kBandNetwork;

        reader.SetDataType(function.m_Function);
        reader.SetTimecon(function.m_Timecon);
        std::optional<std::vector<float>> all;
        if (banded) {
            reader.m_FirstFrqInx = bands.lower;
            reader.Set_nFrqs(bandCount);
        } else {
            reader.SetNetwork(function.m_Network);
            all = Load(reader, -before, periods, periods);
        }

        workbook.SetCellText(1, 4, text);
        workbook.SetCellText(2, 1, "Period:");
        workbook.SetCellText(2, 2, "Time:");
        if (banded) {
            for (int b = 0; b < bandCount; ++b)
                workbook.SetCellText(2, 4 + b, historyBandName(reader, bands.lower + b, bands.bandwidth));
        }
        for (int p = 0; p < periods; ++p) {
            const int row = 3 + p;
            workbook.SetDecimals("0", decimals);
            workbook.SetCellNumber(row, 1, p - before);
            workbook.SetCellText(row, 2, periodTime(reader, p));
            workbook.SetDecimals("0.0", decimals);
            if (!banded) {
                WriteValue(workbook, row, 4, ValueAt(all, p));
                continue;
            }
            std::vector<float> values(static_cast<std::size_t>(bandCount), kMissingValue);
            if (reader.LoadFrq(p - before, 1, values.data(), bandCount * 4, false) != 0)
                continue;
            for (int b = 0; b < bandCount; ++b)
                workbook.SetCellNumber(row, 4 + b, values[static_cast<std::size_t>(b)]);
        }
    }
}

} // namespace convert
