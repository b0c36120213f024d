/*
 * Shared steps for reading a measurement through the reader and putting it in a workbook.
 * LoadFunction selects a function and lets Load fetch its values; a failure comes back as an empty
 * optional, which ValueAt and WriteValue pass on until the cell is simply not written.
 * SaveOverview comes last, since it clears the workbook after saving.
 */
#include "convert/readerloads.h"

#include "common/messages.h"
#include "common/pathutil.h"
#include "convert/workbooksave.h"
#include "platform/log/log.h"

#include <cstdio>
#include <limits>
#include <new>

namespace convert {

using common::kPathSeparator;

namespace readerloads {

bool IsOldSpreadsheet(const CGenericWorkBook &workbook, int kind)
{
    // A text workbook is not bound by the old limits, whatever m_ExcelVersion holds.
    return kind != WorkBookText && workbook.m_ExcelVersion < 12.0f;
}

std::optional<std::vector<float>> Load(FileInterface_T &reader, int first, int periods, long long floats)
{
    // The reader takes the buffer size as an int of bytes.
    if (periods <= 0 || floats <= 0 || floats > std::numeric_limits<int>::max() / 4)
        return std::nullopt;
    std::vector<float> values;
    try {
        // Filled beforehand, so a value that the reader does not set reads as missing and not as
        // zero.
        values.assign(static_cast<std::size_t>(floats), kMissingValue);
    } catch (const std::bad_alloc &) {
        vexlog::WriteCaught("convert", "a buffer of " + std::to_string(floats) + " values");
        return std::nullopt;
    }
    // The check above keeps the byte count in an int: at most 536870911 floats, which is
    // 2147483644 bytes.
    if (reader.LoadData(first, periods, values.data(), static_cast<int>(floats * 4), nullptr, false) != 0)
        return std::nullopt;
    return values;
}

std::optional<std::vector<float>> LoadFunction(FileInterface_T &reader, const CFunction &function,
                                               long long floats)
{
    if (reader.SetFunction(function) != 0)
        return std::nullopt;
    return Load(reader, 0, 1, floats);
}

std::string TrigTimeText(const FileInterface_T &reader)
{
    vex_time_t time;
    if (reader.GetMeasTrigTime(time, true) != 0)
        return {};
    // Seven ints of up to 11 characters, 8 fixed characters and the NUL make 86, so the text fits.
    char text[96];
    std::snprintf(text, sizeof text, "(%d/%d/%d %d:%d:%d.%d)", time.year, time.month, time.day, time.hour,
                  time.minute, time.second, time.millisecond);
    return text;
}

bool IsOverloaded(FileInterface_T &reader)
{
    std::vector<CMarker> markers;
    bool overloaded = false;
    if (reader.LoadRptMarker(0, 0, 0, 1, markers) == 0) {
        for (const CMarker &marker : markers)
            overloaded = overloaded || marker.m_Type == kMarkerOverload;
    }
    // Runs after a failed load as well; such a load counts as not overloaded.
    CMarker::KillMarkers(markers);
    return overloaded;
}

std::optional<float> ValueAt(const std::optional<std::vector<float>> &values, long long index)
{
    // The size is cast to signed so that the comparison stays correct for a long long index; an
    // index equal to the size is already outside.
    if (!values || index < 0 || index >= static_cast<long long>(values->size()))
        return std::nullopt;
    return (*values)[static_cast<std::size_t>(index)];
}

void WriteValue(CGenericWorkBook &workbook, int row, int column, const std::optional<float> &value)
{
    if (value)
        workbook.SetCellNumber(row, column, *value);
}

std::string SaveOverview(CGenericWorkBook &workbook)
{
    // Without sheets nothing is saved, shown or cleared.
    if (!OverviewHoldsSheets(workbook))
        return {};
    const std::string path =
        workbook.m_Folder + kPathSeparator + workbook.m_BaseName + workbook.GetFileExtension();
    std::string result;
    try {
        result = workbook.Save(path, 4);
    } catch (...) {
        vexlog::WriteCaught("convert", "saving \"" + path + "\"");
        // The workbook could not be written; the caller gets no result, the user the reason.
        ShowFileSaveError();
        result.clear();
    }
    // Reached after a failed save too, so the workbook is empty either way.
    workbook.Clear();
    return result;
}

void ShowReaderError(const char *format, int result)
{
    char text[96];
    // Only the low 16 bits count, read as signed: 65531 is shown as -5. The format must take
    // exactly one int, and text beyond 95 characters is cut.
    std::snprintf(text, sizeof text, format, static_cast<int>(static_cast<int16_t>(result & 0xFFFF)));
    ShowMessage(text);
}

} // namespace readerloads

} // namespace convert
