// Result measurements of the Vex415 family that hold one result report instead of level reports:
// the request they share (one workbook "<name><suffix>" with "Setup" and one data sheet) and
// the sound-power and FFT sheets. The STIPA sheets are in stipa.cpp.

#include "common/appservices.h"
#include "common/messages.h"
#include "common/pathutil.h"
#include "convert/conversionworkbooks.h"
#include "convert/converterhelpers.h"
#include "convert/measname.h"
#include "convert/power/powerconvert.h"
#include "convert/power/stiparesult_p.h"
#include "convert/readerloads.h"
#include "convert/sheettexts.h"
#include "platform/measreader/instrumentcodes.h"
#include "platform/ui/ui.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace convert {

using namespace power;
using namespace readerloads;

namespace {

/// Sound-power record functions: the 40 measurement positions and the summary.
const CFunction kPositionsFunction(5, 0, 56);
const CFunction kSummaryFunction(1, 0, 56);
constexpr int kPositionCount = 40;
// Forty positions of six values take 240 floats, so the highest index read is 239, inside the 246
// of the buffer.
constexpr int kPositionValues = 6;
/// The positions are loaded into a buffer of 246 floats.
constexpr int kPositionBuffer = 246;
// Indexes 0 to 8 are written through kSummaryRows; index 9 is LwA, which WritePowerData writes
// separately.
constexpr int kSummaryValues = 10;

/// The bits of a record float that holds an integer.
int IntegerOf(float value)
{
    // Copies the bytes because a cast would convert the number instead: the bits of integer 3,
    // taken as a float, are a tiny fraction that a cast turns into 0.
    int32_t integer = 0;
    std::memcpy(&integer, &value, sizeof integer);
    return integer;
}

/// Writes @p label, the value when the reader gave it (@p result 0) and @p unit into @p row.
void WriteSetupNumber(CGenericWorkBook &workbook, int row, const char *label, int result, float value,
                      const char *unit)
{
    workbook.SetCellText(row, 1, label);
    // A refused value leaves only its own cell empty; label and unit are written regardless, so
    // the sheet's layout is the same for each file.
    if (result == 0)
        workbook.SetCellNumber(row, 2, value);
    workbook.SetCellText(row, 3, unit);
}

/// One row of the sound-power summary: label, value (an integer when @p isInteger) and unit.
struct SummaryRow {
    const char *label;
    // Position in the loaded summary record, not in the sheet: K1 has index 2 but is written after
    // BGN, which has index 8.
    int index;
    bool isInteger;
    // Null for a row without a unit; its third cell is then not written.
    const char *unit;
};

// "m²" as UTF-8, the encoding of every sheet file.
const SummaryRow kSummaryRows[] = {
    {"Surface", 0, true, nullptr}, {"Area", 1, false, "m\xC2\xB2"}, {"LAeq", 5, false, "dB"},
    {"LAIeq", 6, false, "dB"},     {"BGN", 8, false, "dB"},         {"K1", 2, false, "dB"},
    {"K2", 3, false, "dB"},        {"Imp", 4, true, nullptr},       {"LCpeak", 7, false, "dB"},
};

} // namespace

PowerConvert::PowerConvert(const ConversionRequest &request) : ConverterRun(request) {}

std::vector<std::string> PowerConvert::Convert()
{
    std::string result;
    switch (m_Request.mode) {
    case kModeSoundPower:
        result = ConvertPower(17);
        break;
    case kModeSTIPA:
        result = ConvertSTIPA(18);
        break;
    case kModeFFT:
        result = ConvertFFT(13);
        break;
    default:
        // Any other mode makes no workbook and passes an empty text to SavedResults.
        break;
    }
    return SavedResults(result);
}

// Holds the steps common to the three result measurements; what differs comes in as two member
// function pointers, one writing the "Setup" sheet and one adding the data sheet. Both run on this
// object, so they share its reader and request.
std::string PowerConvert::ConvertResultFile(int type, const char *suffix, SetupWriter setup, SheetAdder addSheet)
{
    FileInterface_T &reader = *m_pReader;
    reader.SetChannel(1);
    // With an empty tail the final underscore is dropped, so the parts "Plant" and "Pump" with
    // "_Power" give "Plant_Pump_Power". The suffix is added after sanitizing and must itself be
    // usable in a file name.
    m_MeasName = ComposeMeasName(reader, "") + suffix;
    reader.SetDataFormat(2);
    return WriteOneWorkBook("result workbook", "", [&](CGenericWorkBook &workbook, ui::BusyIndication &busy) {
        // Sheets count from 1: the setup writer gets 1, the post-increment leaves 2 for the data
        // sheet, and the adder moves the count on to 3.
        int sheet = 1;
        (this->*setup)(workbook, sheet++, "Setup", m_Request.kind);
        busy.setMessage(m_MeasName);
        (this->*addSheet)(workbook, sheet, type);
        return true;
    });
}

// ---- sound power ----------------------------------------------------------------------------

std::string PowerConvert::ConvertPower(int type)
{
    return ConvertResultFile(type, "_Power", &PowerConvert::WritePowerSetup, &PowerConvert::AddPowerSheet);
}

// Each entry has a fixed row from 4 to 11, so a value the reader cannot give leaves a gap instead
// of shifting the entries below it.
void PowerConvert::WritePowerSetup(CGenericWorkBook &workbook, int sheet, const std::string &name, int kind)
{
    WriteResultSetupHead(workbook, sheet, name, kind);
    FileInterface_T &reader = *m_pReader;

    workbook.SetCellText(4, 1, "Measurement effective duration");
    if (dur_t duration; reader.GetMeasDuration(duration) == 0)
        workbook.SetCellText(4, 2, UnpaddedDurationText(duration));
    workbook.SetCellText(4, 3, "H:M:S.mS");
    // One variable serves all the numbers below. It may still hold the previous value after a
    // failed call, so each result must be passed along with it.
    float value = 0;
    int result = reader.GetMeasFullscale(value);
    WriteSetupNumber(workbook, 5, "Full scale", result, value, "dB");
    result = reader.GetMeasSens(value);
    WriteSetupNumber(workbook, 6, "Sensitivity", result, value, "dB");
    workbook.SetCellText(7, 1, "Surface type");
    if (std::string surface; reader.GetMeasSurfaceType(surface) == 0)
        workbook.SetCellText(7, 2, surface);
    result = reader.GetMeasSurfaceLength(value);
    WriteSetupNumber(workbook, 8, "Surface length", result, value, "m");
    result = reader.GetMeasSurfaceWidth(value);
    WriteSetupNumber(workbook, 9, "Surface width", result, value, "m");
    result = reader.GetMeasSurfaceHeight(value);
    WriteSetupNumber(workbook, 10, "Surface height", result, value, "m");
    result = reader.GetMeasSurfaceDistance(value);
    WriteSetupNumber(workbook, 11, "Surface distance", result, value, "m");
}

void PowerConvert::AddPowerSheet(CGenericWorkBook &workbook, int &sheet, int type)
{
    // Must come before the sheet is filled, because WritePowerData reads from whichever report
    // object the reader has selected.
    m_pReader->SetA_Obj(type, 0, true);
    CreatePowerSheet(workbook, sheet);
    ++sheet;
}

void PowerConvert::CreatePowerSheet(CGenericWorkBook &workbook, int sheet)
{
    workbook.InsertSheets(sheet, 1);
    workbook.SetSheetName(sheet, "Power");
    // The cell calls name no sheet, so the new one has to be selected before any data is written.
    workbook.SelectSheet(sheet);
    int row = 1;
    WritePowerData(workbook, row);
}

// The two records load independently: without the positions, the summary moves up into their
// place, and without the summary, the positions already written remain. On return, row is the one
// after the last row written.
void PowerConvert::WritePowerData(CGenericWorkBook &workbook, int &row)
{
    FileInterface_T &reader = *m_pReader;
    const int decimals = GetDecimalsSetting();
    workbook.SetCellText(row++, 1, "Power");
    ++row;
    if (IsOverloaded(reader))
        workbook.SetCellText(row++, 1, "Oveloaded measurement");

    workbook.SetDecimals("0.0", decimals);
    if (const auto positions = LoadFunction(reader, kPositionsFunction, kPositionBuffer)) {
        const char *const header[] = {"Pos", "LAeq", "LAIeq", "LCpeak", "BGN", "DirIndex", "ImpIndex"};
        for (int column = 1; column <= 7; ++column)
            workbook.SetCellText(row, column, header[column - 1]);
        ++row;
        for (int p = 1; p <= kPositionCount; ++p, ++row) {
            workbook.SetCellNumber(row, 1, p);
            // Values are stored position by position. For position 3, BGN (v = 3) is at index 6 *
            // 2 + 3 = 15 and goes to column 5, under its heading.
            for (int v = 0; v < kPositionValues; ++v)
                WriteValue(workbook, row, 2 + v, ValueAt(positions, kPositionValues * (p - 1) + v));
        }
    }

    const auto summary = LoadFunction(reader, kSummaryFunction, kSummaryValues);
    if (!summary)
        return;
    for (const SummaryRow &item : kSummaryRows) {
        workbook.SetCellText(row, 1, item.label);
        const float value = (*summary)[static_cast<std::size_t>(item.index)];
        if (item.isInteger) {
            // The number format stays in force for later cells, so the decimal format is set again
            // right after the integer is written.
            workbook.SetNumberFormat("0");
            workbook.SetCellNumber(row, 2, IntegerOf(value));
            workbook.SetDecimals("0.0", decimals);
        } else {
            workbook.SetCellNumber(row, 2, value);
        }
        if (item.unit != nullptr)
            workbook.SetCellText(row, 3, item.unit);
        ++row;
    }
    // LwA, the last of the ten values, gets a format of its own with two decimals instead of one.
    workbook.SetDecimals("0.00", decimals);
    workbook.SetCellText(row, 1, "LwA");
    workbook.SetCellNumber(row, 2, (*summary)[kSummaryValues - 1]);
    workbook.SetCellText(row, 3, "dB");
    ++row;
}

// ---- FFT ------------------------------------------------------------------------------------

std::string PowerConvert::ConvertFFT(int type)
{
    return ConvertResultFile(type, "_FFT", &PowerConvert::WriteFFTSetup, &PowerConvert::AddFFTSheet);
}

void PowerConvert::WriteFFTSetup(CGenericWorkBook &workbook, int sheet, const std::string &name, int kind)
{
    WriteResultSetupHead(workbook, sheet, name, kind);
    FileInterface_T &reader = *m_pReader;
    workbook.SetCellText(5, 1, "Measurement type");
    workbook.SetCellText(5, 2, "FFT");
    workbook.SetCellText(6, 1, "Trig time");
    workbook.SetCellText(6, 2, TrigTimeText(reader));
    workbook.SetCellText(7, 1, "No. averages");
    if (int averages = 0; reader.GetMeasFFT_nAverages(averages) == 0)
        workbook.SetCellText(7, 2, std::to_string(averages));
}

void PowerConvert::AddFFTSheet(CGenericWorkBook &workbook, int &sheet, int type)
{
    m_pReader->SetA_Obj(type, 0, true);
    CreateFFTSheet(workbook, sheet);
    ++sheet;
}

void PowerConvert::CreateFFTSheet(CGenericWorkBook &workbook, int sheet)
{
    workbook.InsertSheets(sheet, 1);
    workbook.SetSheetName(sheet, "FFT");
    workbook.SelectSheet(sheet);
    int row = 1;
    WriteFFTData(workbook, row);
}

// Line n goes to row n + 2, below the title in row 1. With 100 lines the levels end in row 101,
// row 102 stays blank and the overload mark goes to row 103; with no levels loaded the mark goes
// to row 3.
void PowerConvert::WriteFFTData(CGenericWorkBook &workbook, int &row)
{
    FileInterface_T &reader = *m_pReader;
    workbook.SetCellText(row++, 1, "FFT");
    workbook.SetDecimals("0.0", GetDecimalsSetting());

    int lines = 0;
    // A failed count is treated as no lines, so the sheet still gets its title and, where it
    // applies, the overload mark.
    if (reader.GetMeas_nFFT_Lines(lines) != 0)
        lines = 0;
    if (lines > 0 && reader.SetFunction(kFFTFunction) == 0) {
        // The reader's frequency range is set before loading. The same count sets the range, is
        // passed to Load and bounds the loop, so the three must stay equal.
        reader.m_FirstFrqInx = 0;
        reader.Set_nFrqs(lines);
        if (const auto values = Load(reader, 0, 1, lines)) {
            for (int line = 0; line < lines; ++line, ++row) {
                std::string text;
                // A line without a frequency text still gets its level and its row, which keeps
                // the later lines in place.
                if (reader.GetFFT_LineStr(text, line) == 0)
                    workbook.SetCellText(row, 1, text);
                WriteValue(workbook, row, 2, ValueAt(values, line));
            }
        }
    }
    ++row;

    if (HasOverloadMarker(reader))
        workbook.SetCellText(row++, 1, "OVL");
}

} // namespace convert
