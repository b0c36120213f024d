// The statistics workbook of one report object of one channel: one sheet of level-distribution
// classes per measurement period.

#include "common/messages.h"
#include "convert/converterhelpers.h"
#include "convert/measname.h"
#include "convert/nametables.h"
#include "convert/vex421/report_p.h"
#include "platform/ui/ui.h"

#include <cstdio>

namespace convert {

using namespace report;

namespace {

// Networks that lead the statistics sheets, in this order: A, C, flat.
constexpr int kLeadingNetworks[] = {5, 7, 10};

// The format needs exactly one int conversion, which result fills; snprintf cuts the message to 95
// characters plus the terminator.
void showCode(const char *format, int result)
{
    char text[96];
    std::snprintf(text, sizeof text, format, result);
    ShowMessage(text);
}

} // namespace

// Returns 1 once the period loop has run, even for zero periods, and 0 when the channel, function
// count or class count can't be read or no distribution function is found. It only fills the
// workbook and sets its base name; nothing is saved here.
int LevelReportConvert::WriteStatistics(int kind, CGenericWorkBook &workbook, int type, int channel,
                                        ui::BusyIndication *progress, int channelCount)
{
    FileInterface_T &reader = *m_pReader;
    int result = reader.SetChannel(channel);
    if (result != 0) {
        showCode("Error %d setting Ch. No.", result);
        return 0;
    }

    // The channel goes into the name only when there are several, so that their workbooks differ:
    // channel 2 of 3 puts "Ch2-" before the report name.
    workbook.m_BaseName =
        ComposeMeasName(reader, channelCount > 1 ? "Ch" + std::to_string(channel) + "-" + m_ReportName
                                                 : m_ReportName) +
        "-Stat";
    if (progress != nullptr)
        progress->setMessage(workbook.m_BaseName);

    reader.SetDataFormat(2);
    reader.SetXferFormat(1);
    int before = 0;
    int periods = 0;
    reader.GetMeasPrdsBfTrig(before);
    reader.GetMeas_nPrds(periods);

    int bandwidth = 0;
    int bandCount = 1;
    int firstBand = 0;
    // A return of 0 means banded data. Both limits are inclusive indices, so lower 10 and upper 45
    // give 36 bands; max keeps one band if the limits are reversed. Otherwise one band from index
    // 0 remains.
    if (reader.GetMeasBandwidth(bandwidth) == 0) {
        int lower = 0;
        int upper = 0;
        reader.GetMeasLowerFrq(lower);
        reader.GetMeasUpperFrq(upper);
        bandCount = std::max(1, upper - lower + 1);
        firstBand = lower;
    }
    // The cut drops the highest bands, because firstBand stays as it is.
    if (kind != WorkBookText && bandCount > 245 && workbook.m_ExcelVersion < 12.0f) {
        ShowMessageId(IDS_TOO_MANY_FREQUENCIES);
        bandCount = 245;
    }

    int functionCount = 0;
    result = reader.GetMeas_nFunctions(functionCount);
    if (result != 0) {
        showCode("Error %d getting no. of functions", result);
        return 0;
    }
    int classCount = 0;
    if (reader.GetMeas_nDistributionClasses(classCount) != 0 || classCount <= 0)
        return 0;

    std::vector<CFunction> distributions;
    for (int i = 0; i < functionCount; ++i) {
        CFunction function;
        // An unreadable function is left out without ending the report.
        if (reader.GetMeasFunction(function, i) != 0)
            continue;
        if (function.m_Function == kDistributionFunction && function.m_Timecon != 0)
            distributions.push_back(function);
    }
    if (distributions.empty())
        return 0;

    // The order made here becomes the column order of every sheet, since WriteDistribution walks
    // the vector from front to back.
    int position = 0;
    for (int network : kLeadingNetworks)
        MoveFunction(distributions, network, position);

    for (int period = 0; period < periods; ++period)
        WriteDistribution(before, period, classCount, bandCount, firstBand, distributions, workbook);
    return 1;
}

// Loads every function's block before writing cells, because each row runs across all functions
// and is filled from left to right, top to bottom.
void LevelReportConvert::WriteDistribution(int before, int period, int classCount, int bandCount,
                                           int firstBand, const std::vector<CFunction> &functions,
                                           CGenericWorkBook &workbook)
{
    FileInterface_T &reader = *m_pReader;
    // Periods count from the trigger: with before = 5, period 0 is number -5 and period 5 is
    // number 0. Sheets count from 1 regardless.
    const int number = period - before;
    const int sheet = period + 1;
    workbook.InsertSheets(sheet, 1);
    workbook.SetSheetName(sheet, "Period " + std::to_string(number));
    workbook.SelectSheet(sheet);
    workbook.SetDecimals("0.0", GetDecimalsSetting());

    // One block per function: the total, then the classes (of each band for a banded function).
    std::vector<std::vector<float>> blocks(functions.size());
    for (std::size_t f = 0; f < functions.size(); ++f) {
        const CFunction &function = functions[f];
        const bool banded = function.m_Network == kBandedNetwork;
        reader.SetFunction(function);
        // The band range must be set before the load and agree with the count below, which sizes
        // the buffer.
        if (banded) {
            reader.Set_nFrqs(bandCount);
            reader.m_FirstFrqInx = firstBand;
        }
        // One total plus classCount values per band: 60 classes in 3 bands need 181 floats. After
        // a failed load all of them hold kMissing.
        const std::size_t count = static_cast<std::size_t>(classCount) * (banded ? bandCount : 1) + 1;
        LoadOrMissing(blocks[f], count, [&](float *buffer, int bytes) {
            return reader.LoadData(number, 1, buffer, bytes, nullptr, false);
        });
    }

    int bandwidth = 0;
    reader.GetMeasBandwidth(bandwidth);
    workbook.SetCellText(1, 1, "Period: " + std::to_string(number));
    workbook.SetCellText(2, 1, " ");
    int column = 2;
    // A banded function takes bandCount columns, any other takes one. The class and total loops
    // below must advance in the same way to stay under these headings.
    for (const CFunction &function : functions) {
        if (function.m_Network != kBandedNetwork) {
            workbook.SetCellText(2, column++, NetworkName(function.m_Network));
            continue;
        }
        for (int band = 0; band < bandCount; ++band)
            workbook.SetCellText(2, column++, reader.GetFrqStr("%s", firstBand + band, bandwidth, false, 0));
    }

    for (int classIndex = 0; classIndex < classCount; ++classIndex) {
        const int row = 3 + classIndex;
        std::string classText;
        reader.GetDistributionClassStr(classText, classIndex);
        workbook.SetCellText(row, 1, classText);
        column = 2;
        for (std::size_t f = 0; f < functions.size(); ++f) {
            const std::vector<float> &block = blocks[f];
            if (functions[f].m_Network != kBandedNetwork) {
                workbook.SetCellNumber(row, column++, block[1 + classIndex]);
                continue;
            }
            // Classes of one band lie together after the total: with 60 classes, band 2 and class
            // 5 are at 1 + 120 + 5 = 126.
            for (int band = 0; band < bandCount; ++band)
                workbook.SetCellNumber(row, column++,
                                       block[1 + static_cast<std::size_t>(band) * classCount + classIndex]);
        }
    }

    // The row after the last class: 60 classes fill rows 3 to 62, so the total is in row 63.
    const int totalRow = 3 + classCount;
    workbook.SetCellText(totalRow, 1, "Total");
    column = 2;
    for (std::size_t f = 0; f < functions.size(); ++f) {
        const int columns = functions[f].m_Network == kBandedNetwork ? bandCount : 1;
        // A block holds a single total, so a banded function repeats it under each of its bands.
        for (int c = 0; c < columns; ++c)
            workbook.SetCellNumber(totalRow, column++, blocks[f][0]);
    }
}

} // namespace convert
