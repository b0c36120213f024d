// The level overview of files read through the measurement-file reader (Vex415, Vex562,
// Vex564, Vex575 and Vex423): sheet "Global" with one row per file and channel, and for Vex575
// files with calibration values the "Audiometer" sheet before it.

#include "common/listtext.h"
#include "common/messages.h"
#include "common/pathutil.h"
#include "convert/conversionrequest.h"
#include "convert/converterhelpers.h"
#include "convert/nametables.h"
#include "convert/overviewfile.h"
#include "convert/sheettexts.h"
#include "convert/workbook/genericworkbook.h"
#include "overview/overviewdriver_p.h"
#include "overview/overviewsheet_p.h"
#include "platform/log/log.h"
#include "platform/measreader/instrumentcodes.h"

#include <algorithm>
#include <cstdio>
#include <memory>

using convert::CGenericWorkBook;
using convert::GetDateStamp;
using convert::HasOverloadMarker;
using convert::OctaveBandName;
using convert::ReportObjectEntries;
using convert::ThirdOctaveBandName;
using convert::UnpaddedDurationText;
using convert::WorkBookExcel;
using convert::kBandwidthOctave;
using convert::kMaxReportObjects;

namespace overview {

namespace {

constexpr int kGlobalObject = 0;
constexpr int kOverloadMarker = 5;
constexpr int kHeadingLines = 4;
constexpr int kSpectrumNetwork = 2;
constexpr int kFirstValueColumn = 6;
/// Value columns (functions and bands) an Excel workbook before 12.0 can hold.
constexpr int kMaxOldExcelColumns = 250;

bool IsSpectrum(const CFunction &function)
{
    return function.m_Network == kSpectrumNetwork;
}

std::string OverviewBaseName(int type)
{
    switch (type) {
    case kTypeVex423:
        return "Overview423";
    case kTypeVex562:
        return "Overview562";
    case kTypeVex564:
        return "Overview564";
    case kTypeVex575:
        return "Overview575";
    default:
        return "Overview415";
    }
}

std::string ReferenceCurveStatus(int flags)
{
    constexpr int kOutsideBoth = kRefCurveAboveUpper | kRefCurveBelowLower;
    if ((flags & kRefCurveEvaluated) == 0)
        return "N/A";
    if (flags == kRefCurveEvaluated)
        return "Ok";
    if ((flags & kOutsideBoth) == kOutsideBoth)
        return "Above upper/Below lower";
    if (flags & kRefCurveAboveUpper)
        return "Above upper";
    if (flags & kRefCurveBelowLower)
        return "Below lower";
    return "Unknown failure";
}

bool Within(float value, double low, double high)
{
    return value >= low && value <= high;
}

/// Rows 1, 3 and 4 of the "Global" sheet: folder and version, the column texts, and the band
/// texts under each spectrum function.
void WriteGlobalHeader(CGenericWorkBook &book, FileInterface_T &reader, const std::string &folder,
                       const std::vector<CFunction> &functions, int bandwidth, int bandCount, int firstBand)
{
    book.SetCellText(1, 1, "Directory:");
    book.SetCellText(1, 2, folder);
    book.SetCellText(1, 4, "File version");
    book.SetCellText(1, 5, GetFileVersionStamp());
    book.SetCellText(3, 1, "File");
    book.SetCellText(3, 2, "Date");
    book.SetCellText(3, 3, "Duration");
    book.SetCellText(3, 5, "Status");
    const std::vector<std::string> texts = FunctionTexts(reader, functions);
    int column = kFirstValueColumn;
    for (std::size_t i = 0; i < functions.size(); ++i)
        if (!IsSpectrum(functions[i]))
            book.SetCellText(3, column++, texts[i]);
    const int firstSpectrumColumn = column;
    for (std::size_t i = 0; i < functions.size(); ++i) {
        if (IsSpectrum(functions[i])) {
            book.SetCellText(3, column, texts[i]);
            column += bandCount;
        }
    }
    column = firstSpectrumColumn;
    for (const CFunction &function : functions) {
        if (!IsSpectrum(function))
            continue;
        for (int band = firstBand; band < firstBand + bandCount; ++band) {
            const char *name =
                bandwidth == kBandwidthOctave ? OctaveBandName(band) : ThirdOctaveBandName(band);
            book.SetCellText(4, column++, name);
        }
    }
}

/// The reader of @p file, or null when it cannot be opened.
std::unique_ptr<FileInterface_T> OpenOverviewReader(const FILE_ID &file)
{
    try {
        return std::make_unique<FileInterface_T>(UnescapeListText(file.m_Path), nullptr, false);
    } catch (...) {
        vexlog::WriteCaught("overview", "opening \"" + UnescapeListText(file.m_Path) + "\"");
        return nullptr;
    }
}

/// Writes the "Audiometer" sheet (made and selected by the caller), one row per file.
void WriteAudiometerCalibration(const FileIdList &files, CGenericWorkBook &workbook)
{
    workbook.SetCellText(1, 1, "Audiometer calibration values");
    workbook.SetCellText(3, 5, "Frequency");
    workbook.SetCellText(3, 7, "Distortion");
    workbook.SetCellText(3, 9, "LZEq");
    int row = 4;
    for (const FILE_ID &file : files) {
        workbook.SetCellText(row, 1, GetFileName(UnescapeListText(file.m_Path)));
        // A file that cannot be read still takes its row, without values.
        std::unique_ptr<FileInterface_T> reader = OpenOverviewReader(file);
        float frequency = 0, distortion = 0, level = 0;
        if (reader) {
            reader->SetChannel(1);
            if (reader->GetMeasAudioMeterCalibrationValues(frequency, distortion, level) != 0)
                frequency = 0;
            workbook.SetCellText(row, 2, TriggerTimeText(*reader));
            if (HasOverloadMarker(*reader))
                workbook.SetCellText(row, 3, "OVL");
        }
        if (frequency != 0) {
            if (Within(frequency, -1.01, -0.99))
                workbook.SetCellText(row, 5, "<20.0");
            else if (Within(frequency, -2.01, -1.99))
                workbook.SetCellText(row, 5, ">17766.0");
            else
                workbook.SetCellNumber(row, 5, frequency);
            workbook.SetCellText(row, 6, "Hz");
            if (Within(distortion, -1.01, -0.99))
                workbook.SetCellText(row, 7, "-");
            else
                workbook.SetCellNumber(row, 7, distortion);
            workbook.SetCellText(row, 8, "%");
            workbook.SetCellNumber(row, 9, level);
            workbook.SetCellText(row, 10, "dB");
        }
        ++row;
    }
}

/// One level overview: the band settings its first file sets for every row.
class LevelOverview {
public:
    std::string Make(const FileIdList &files, const std::vector<CFunction> &functions,
                     const std::string &folder, int kind, int type, bool hasCalibration);

private:
    /// Writes the rows of report @p report of type @p type of the reader's channel from @p row
    /// on, when it is a global report with functions: one row per period (a single one for a
    /// measurement; one per part for a joined file). Makes the sheet and its header at the first
    /// such report of the run (@p headerMade), or sets @p stop when the columns do not fit.
    ///
    /// @return the next free row
    int WriteGlobalRows(CGenericWorkBook &book, FileInterface_T &reader, int type, int report, int row,
                        int globalSheet, const std::string &rowName, const std::string &folder,
                        const std::vector<CFunction> &functions, int kind, bool &headerMade, bool &stop);
    /// Writes columns 2 onward of the "Global" row of @p period of the selected report (of
    /// @p periods): its time, duration, overload mark, reference-curve status, then the values
    /// ("-" for bands of another bandwidth). A report of one period shows its trigger time and
    /// duration.
    void WriteOverviewRow(CGenericWorkBook &workbook, FileInterface_T &reader, int row,
                          const std::vector<CFunction> &functions, int bandwidth, int period, int periods);

    /// Band settings of the level overview, from its first file with functions: bandwidth code,
    /// band count and first band index.
    int m_OverviewBandwidth = 0;
    int m_OverviewBandCount = 1;
    int m_OverviewFirstBand = 0;
};

} // namespace

std::string MakeLevelOverview(const FileIdList &files, const std::vector<CFunction> &functions,
                                        const std::string &folder, int kind, int type, bool hasCalibration)
{
    return LevelOverview().Make(files, functions, folder, kind, type, hasCalibration);
}

std::string LevelOverview::Make(const FileIdList &files, const std::vector<CFunction> &functions,
                                const std::string &folder, int kind, int type, bool hasCalibration)
{
    CGenericWorkBook book;
    book.Create(kind);
    book.m_Folder = folder;
    book.m_BaseName = OverviewBaseName(type) + "_" + GetDateStamp();

    int globalSheet = 1;
    if (type == kTypeVex575 && hasCalibration) {
        book.InsertSheets(1, 1);
        book.SetSheetName(1, "Audiometer");
        book.SelectSheet(1);
        WriteAudiometerCalibration(files, book);
        globalSheet = 2;
    }

    bool headerMade = false;
    bool stop = false;
    int row = kHeadingLines + 1;
    for (const FILE_ID &file : files) {
        if (stop)
            break;
        const std::string path = UnescapeListText(file.m_Path);
        // A file that cannot be read any more is named and left out.
        std::unique_ptr<FileInterface_T> reader = convert::OpenOverviewFile(path);
        if (!reader)
            continue;
        reader->SetChannel(1);
        int fileType = 0;
        reader->GetInstrumentType(fileType);
        if (fileType == kTypeVex423)
            book.m_BaseName = "Overview423";
        for (int channel = 1; channel <= 2 && !stop; ++channel) {
            reader->SetChannel(channel);
            char channelText[32] = "";
            if (fileType == kTypeVex423)
                std::snprintf(channelText, sizeof channelText, "(Ch. %d)", channel);
            FIP_A_OBJ_T objects[kMaxReportObjects];
            if (reader->GetMeasA_Objs(objects, sizeof objects) != 0)
                continue;
            for (const FIP_A_OBJ_T &object : ReportObjectEntries(objects, kMaxReportObjects)) {
                if (stop)
                    break;
                // A joined file holds the global report of each of its parts: as periods of one
                // report, or (parts that measured other functions, files joined by an earlier
                // version) as reports of their own. Each part takes a row.
                const int reports = object.m_Type == kGlobalObject ? std::max(1, object.m_Count) : 1;
                for (int report = 0; report < reports && !stop; ++report)
                    row = WriteGlobalRows(book, *reader, object.m_Type, report, row, globalSheet,
                                          GetFileName(path) + " " + channelText, folder, functions, kind,
                                          headerMade, stop);
            }
        }
    }
    if (stop) {
        book.Clear();
        return std::string();
    }
    return FinishOverview(book, headerMade ? globalSheet : 0, kHeadingLines, row - 1);
}

int LevelOverview::WriteGlobalRows(CGenericWorkBook &book, FileInterface_T &reader, int type, int report,
                                   int row, int globalSheet, const std::string &rowName,
                                   const std::string &folder, const std::vector<CFunction> &functions,
                                   int kind, bool &headerMade, bool &stop)
{
    reader.SetA_Obj(type, report, true);
    int functionCount = 0;
    if (type != kGlobalObject || reader.GetMeas_nFunctions(functionCount) != 0 || functionCount == 0)
        return row;
    int bandwidth = 0;
    int bandCount = 1;
    int lower = 0;
    if (reader.GetMeasBandwidth(bandwidth) == 0) {
        int upper = 0;
        reader.GetMeasLowerFrq(lower);
        reader.GetMeasUpperFrq(upper);
        bandCount = upper - lower + 1;
    }
    if (!headerMade) {
        m_OverviewBandwidth = bandwidth;
        m_OverviewBandCount = bandCount < 1 ? 1 : bandCount;
        m_OverviewFirstBand = lower;
    }
    reader.Set_nFrqs(m_OverviewBandCount);
    reader.m_FirstFrqInx = m_OverviewFirstBand;
    if (!headerMade) {
        int columns = 0;
        for (const CFunction &function : functions)
            columns += IsSpectrum(function) ? m_OverviewBandCount : 1;
        if (kind == WorkBookExcel && book.m_ExcelVersion < 12.0f && columns > kMaxOldExcelColumns) {
            ShowMessage("You have choosen too many functions and/or frequencies, please limit the selection",
                        0, 0);
            stop = true;
            return row;
        }
        headerMade = true;
        book.InsertSheets(globalSheet, 1);
        book.SetSheetName(globalSheet, "Global");
        book.SelectSheet(globalSheet);
        WriteGlobalHeader(book, reader, folder, functions, m_OverviewBandwidth, m_OverviewBandCount,
                          m_OverviewFirstBand);
    }
    int periods = 1;
    if (reader.GetMeas_nPrds(periods) != 0 || periods < 1)
        periods = 1;
    for (int period = 0; period < periods; ++period) {
        book.SelectSheet(globalSheet);
        book.SetCellText(row, 1, rowName);
        WriteOverviewRow(book, reader, row, functions, bandwidth, period, periods);
        ++row;
    }
    return row;
}

void LevelOverview::WriteOverviewRow(CGenericWorkBook &workbook, FileInterface_T &reader, int row,
                                     const std::vector<CFunction> &functions, int bandwidth, int period,
                                     int periods)
{
    // Loads count their periods from the trigger.
    int before = 0;
    if (reader.GetMeasPrdsBfTrig(before) != 0)
        before = 0;
    const int fromTrigger = period - before;
    if (periods == 1) {
        workbook.SetCellText(row, 2, TriggerTimeText(reader));
        if (dur_t duration; reader.GetMeasDuration(duration) == 0)
            workbook.SetCellText(row, 3, UnpaddedDurationText(duration));
        if (HasOverloadMarker(reader))
            workbook.SetCellText(row, 4, "OVL");
    } else {
        // A part of a joined file: its own time and its own length.
        if (vex_time_t time; reader.Prd2AbsTime(time, period) == 0)
            workbook.SetCellText(row, 2, TriggerTimeText(time));
        if (dur_t length; reader.GetMeasPrdLength(length, period) == 0 &&
                          (length.hours | length.minutes | length.seconds | length.milliseconds) != 0)
            workbook.SetCellText(row, 3, UnpaddedDurationText(length));
        std::vector<CMarker> overloads;
        if (reader.LoadRptMarker(fromTrigger, 1, kOverloadMarker, 2, overloads) == 0 && !overloads.empty())
            workbook.SetCellText(row, 4, "OVL");
    }
    int flags = 0;
    if (reader.GetMeasOutsideRefCurves(flags) != 0)
        flags = 0;
    workbook.SetCellText(row, 5, ReferenceCurveStatus(flags));

    int column = kFirstValueColumn;
    for (const CFunction &function : functions) {
        if (IsSpectrum(function))
            continue;
        reader.SetFunction(function);
        workbook.SetCellNumber(row, column++, LoadSingleValue(reader, fromTrigger));
    }
    // Spectra take the band columns of the first file; a file measured in another bandwidth
    // has no values for them.
    std::vector<float> bands(static_cast<std::size_t>(m_OverviewBandCount), kMissingValue);
    for (const CFunction &function : functions) {
        if (!IsSpectrum(function))
            continue;
        reader.SetFunction(function);
        bands.assign(bands.size(), kMissingValue);
        const bool loaded =
            bandwidth == m_OverviewBandwidth &&
            reader.LoadData(fromTrigger, 1, bands.data(), static_cast<int>(bands.size() * sizeof(float)),
                            nullptr, false) == 0;
        for (float value : bands)
            workbook.SetCellNumber(row, column++, loaded ? value : kMissingValue);
    }
}

} // namespace overview
