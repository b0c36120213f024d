// The sheet "Summary" of a report workbook: every function side by side, one row per period,
// with the report's markers as letters in columns of their own.

#include "convert/converterhelpers.h"
#include "convert/nametables.h"
#include "convert/vex421/report_p.h"

#include <algorithm>
#include <map>

namespace convert {

using namespace report;

namespace {

// Functions are read in blocks of this many periods rather than period by period.
constexpr int kBlockPeriods = 1000;
// A function is placed only while its first column stays below this limit minus the band count.
constexpr int kColumnLimit = 230;

// Marker types that the summary does not show.
bool isHiddenMarker(int type)
{
    return type == 0 || type == 1 || type == 4;
}

std::string markerSymbol(const std::string &name)
{
    if (name == "Pause")
        return "P";
    if (name == "Event")
        return "E";
    if (name == "Record")
        return "R";
    if (name == "Overload")
        return "*";
    return name.substr(0, 1);
}

struct PlacedFunction {
    CFunction function;
    int firstColumn = 0;
    int columns = 1;
    int block = -1; ///< index of its value block; -1 for a function that writes no values
};

// One block of kBlockPeriods periods of one function, shared by equal functions.
struct ValueBlock {
    std::vector<float> values;
    int firstPeriod = -1; ///< zero-based period of values[0]; -1 before the first load
    int columns = 1;
};

struct MarkerMark {
    int column;
    std::string symbol;
};

} // namespace

void LevelReportConvert::WriteSummarySheet(CGenericWorkBook &workbook, const ReportLayout &layout,
                                           ui::BusyIndication *progress)
{
    FileInterface_T &reader = *m_pReader;
    workbook.SelectSheet(2);
    int row = 1;
    if (layout.kind == WorkBookText) {
        SetBusyPosition(progress, 100);
        workbook.SetCellText(1, 1, "Summary of generated text files:");
        workbook.SetCellText(2, 1, "--------------------------------");
        row = 3;
        for (const TextSheet &sheet : workbook.m_Sheets)
            workbook.SetCellText(row++, 1, sheet.m_ReportedPath);
        row += 1;
    }
    workbook.SetDecimals("0.0", GetDecimalsSetting());
    workbook.SetCellText(row, 1, "Period:");
    workbook.SetCellText(row, 2, "Time:");
    workbook.SetCellText(row, 3, "Duration:");

    // Function columns, in file order, while they fit.
    std::vector<PlacedFunction> placed;
    std::vector<CFunction> blockFunctions;
    int column = 6;
    for (std::size_t i = 0; i < layout.functions.size(); ++i) {
        if (column >= kColumnLimit - layout.bandCount)
            break;
        PlacedFunction entry;
        entry.function = CFunction(layout.functions[i]);
        entry.firstColumn = column;
        // Overload and distribution functions get one empty column, banded or not.
        const bool writesValues = !hasNoSheet(entry.function.m_Function);
        entry.columns = writesValues && entry.function.m_Network == kBandedNetwork ? layout.bandCount : 1;
        if (writesValues) {
            workbook.SetCellText(row, column, layout.functionTexts[i]);
            if (entry.function.m_Network == kBandedNetwork || isBroadbandNetwork(entry.function.m_Network))
                entry.block = AddUniqueFunction(blockFunctions, entry.function);
        }
        column += entry.columns;
        placed.push_back(entry);
    }

    // Marker letters, one column per distinct letter in order of first appearance.
    const bool showMarkers = layout.type != kGlobalEventReport;
    std::vector<CMarker> markers;
    std::map<int, int> typeColumns;
    if (showMarkers) {
        reader.LoadRptMarker(0, 0, 0, 1, markers);
        std::map<std::string, int> letterColumns;
        int nextColumn = column;
        for (const CMarker &marker : markers) {
            if (isHiddenMarker(marker.m_Type))
                continue;
            const std::string letter = marker.GetName().substr(0, 1);
            auto found = letterColumns.find(letter);
            if (found == letterColumns.end()) {
                found = letterColumns.emplace(letter, nextColumn++).first;
                workbook.SetCellText(row + 1, found->second, letter);
            }
            typeColumns[marker.m_Type] = found->second;
        }
    }

    // Band texts under each banded function's columns.
    for (const PlacedFunction &entry : placed) {
        if (entry.function.m_Network != kBandedNetwork || hasNoSheet(entry.function.m_Function))
            continue;
        for (int band = 0; band < entry.columns; ++band)
            workbook.SetCellText(row + 2, entry.firstColumn + band,
                                 BandName(layout.bandwidth, layout.lowerBand + band));
    }

    reader.m_FirstFrqInx = layout.lowerBand;
    reader.Set_nFrqs(layout.bandCount);

    std::vector<ValueBlock> blocks(blockFunctions.size());
    for (std::size_t b = 0; b < blocks.size(); ++b)
        blocks[b].columns = blockFunctions[b].m_Network == kBandedNetwork ? layout.bandCount : 1;

    std::vector<MarkerMark> marks;
    for (int period = 0; period < layout.periods; ++period) {
        const int periodRow = row + 3 + period;
        WritePeriodColumns(workbook, reader, periodRow, period, layout);

        for (const PlacedFunction &entry : placed) {
            if (entry.block < 0)
                continue;
            ValueBlock &block = blocks[entry.block];
            if (block.firstPeriod < 0 || period >= block.firstPeriod + kBlockPeriods) {
                // The last block holds only the periods that exist.
                const int count = std::min(kBlockPeriods, layout.periods - period);
                reader.SetFunction(entry.function);
                LoadOrMissing(block.values, static_cast<std::size_t>(count) * block.columns,
                              [&](float *buffer, int bytes) {
                                  return reader.LoadData(period - layout.before, count, buffer, bytes,
                                                         nullptr, false);
                              });
                block.firstPeriod = period;
            }
            const std::size_t offset = static_cast<std::size_t>(period - block.firstPeriod) * block.columns;
            for (int c = 0; c < entry.columns; ++c)
                workbook.SetCellNumber(periodRow, entry.firstColumn + c, block.values[offset + c]);
        }

        if (!showMarkers)
            continue;
        // Collect the row's symbols first and write them in column order: the sheet is written
        // strictly forwards, so a symbol left of one already written would land in the wrong cell.
        marks.clear();
        const int number = period - layout.before;
        for (const CMarker &marker : markers) {
            if (isHiddenMarker(marker.m_Type) || number < marker.m_FirstPrd || number > marker.m_LastPrd)
                continue;
            const std::string symbol = markerSymbol(marker.GetName());
            const bool written = std::any_of(marks.begin(), marks.end(),
                                             [&](const MarkerMark &mark) { return mark.symbol == symbol; });
            if (!written)
                marks.push_back({typeColumns[marker.m_Type], symbol});
        }
        std::stable_sort(marks.begin(), marks.end(),
                         [](const MarkerMark &a, const MarkerMark &b) { return a.column < b.column; });
        for (const MarkerMark &mark : marks)
            workbook.SetCellText(periodRow, mark.column, mark.symbol);
    }
    CMarker::KillMarkers(markers);
}

} // namespace convert
