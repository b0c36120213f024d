// The measured-data sheets of building-acoustics workbooks: room levels, background noise,
// reverberation times and rating. Each reads the report object its caller selected.
//
// "Periods" of these objects are statistics over measurement positions: period 0 is the mean,
// period 1 the standard deviation, periods 2, 3, ... the positions 1, 2, ...

#include "common/appservices.h"
#include "common/messages.h"
#include "convert/buildingacoustics/bacommon_p.h"
#include "convert/buildingacoustics/buildingacousticsconvert.h"

#include <algorithm>
#include <cstdio>

namespace convert {

using common::App;
using namespace ba;

namespace {

/// Periods an old spreadsheet takes on these sheets.
constexpr int kMaxOldPeriods = 245;
/// Bands an old spreadsheet takes on these sheets.
constexpr int kMaxOldBands = 65000;
/// Bands a reverberation-time table takes.
constexpr int kMaxReverberationBands = 32500;

// After a cut, bandCount is lower than bands.count, so the sheet loops must run over bandCount and
// use bands just for the first index and the bandwidth.
struct SheetCounts {
    int periods = 0;
    Bands bands;
    int bandCount = 1;
};

/// Period and band counts of the selected object, cut for an old spreadsheet with a message.
SheetCounts readCounts(const FileInterface_T &reader, const CGenericWorkBook &workbook, int kind)
{
    SheetCounts counts;
    reader.GetMeas_nPrds(counts.periods);
    // The count sizes vectors and bounds loops in the sheet writers, where a negative number
    // converted to a size would become huge.
    counts.periods = std::max(0, counts.periods);
    counts.bands = ReadBands(reader);
    counts.bandCount = counts.bands.count;
    // Both limits are tested separately, so a measurement beyond both shows two messages. With 300
    // periods the sheet keeps the first 245: the mean, the standard deviation and 243 positions.
    if (IsOldSpreadsheet(workbook, kind)) {
        if (counts.periods > kMaxOldPeriods) {
            ShowMessageId(IDS_TOO_MANY_PERIODS);
            counts.periods = kMaxOldPeriods;
        }
        if (counts.bandCount > kMaxOldBands) {
            ShowMessageId(IDS_TOO_MANY_FREQUENCIES);
            counts.bandCount = kMaxOldBands;
        }
    }
    return counts;
}

void insertSheet(CGenericWorkBook &workbook, int sheet, const std::string &name, const char *pattern)
{
    workbook.InsertSheets(sheet, 1);
    workbook.SetSheetName(sheet, name);
    workbook.SelectSheet(sheet);
    // The pattern is set after the new sheet is selected. WriteRating sets another one later,
    // before its adaptation terms.
    workbook.SetDecimals(pattern, GetDecimalsSetting());
}

std::string levelTitle(bool overloaded)
{
    return overloaded ? "Level measurement - oveloaded measurement" : "Level measurement - ";
}

std::string numbered(const std::string &prefix, int k, const std::string &suffix)
{
    // For example, "Leq", 1 and " (dB)" give "Leq (1) (dB)".
    return prefix + " (" + std::to_string(k) + ")" + suffix;
}

/// Writes reverberation times from column 2 on: a time not above 0 shows "N/A"; with
/// @p withStatus each value but the standard deviation is followed by its status text.
void writeTimes(CGenericWorkBook &workbook, int row, const std::vector<float> &values,
                const std::vector<uint32_t> &status, bool withStatus)
{
    // With status the mean goes to column 2 and its status to 3, the standard deviation to 4,
    // position 1 to 5 and its status to 6, as the headings of WriteReverberationTable expect. The
    // status vector must then be at least as long as the values; without status it is not read.
    int column = 2;
    for (std::size_t p = 0; p < values.size(); ++p) {
        // A NaN fails this test as well and shows "N/A".
        if (values[p] > 0)
            workbook.SetCellNumber(row, column, values[p]);
        else
            workbook.SetCellText(row, column, "N/A");
        ++column;
        if (withStatus && p != 1)
            workbook.SetCellText(row, column++, StatusText(status[p], values[p]));
    }
}

} // namespace

// Serves both rooms: WriteRoomSheets passes the sheet name and the function, once for Leq and once
// for LF(max). Rows are bands and columns are periods. The reader is narrowed to one band, and
// moving m_FirstFrqInx on gives the next row.
void BuildingAcousticsConvert::WriteSendingRoom(CGenericWorkBook &workbook, int sheet, const std::string &name, int,
                                     int kind, const CFunction &function)
{
    insertSheet(workbook, sheet, name, "0.0");
    FileInterface_T &reader = *m_pReader;
    const SheetCounts counts = readCounts(reader, workbook, kind);
    const int n = counts.periods;
    reader.Set_nFrqs(1);
    reader.SetFunction(function);
    const bool kalder = App().OptionKalder;

    workbook.SetCellText(1, 1, levelTitle(IsOverloaded(reader)));
    workbook.SetCellText(1, 2, name);
    std::string text = function.ToString();
    if (kalder && text.find("Lfeq") != std::string::npos)
        text = "Leq";

    workbook.SetCellText(2, 1, "Frequency (Hz)");
    workbook.SetCellText(2, 2, text + " mean (dB)");
    if (kalder) {
        workbook.SetCellText(2, 3, text + " stdev (dB)");
        // Periods 0 and 1 have their own headings, so n periods leave n - 2 positions. With n = 5
        // they stand in columns 4 to 6 here, and in columns 5, 7 and 9 in the branch with status
        // columns. Below three periods the loop does not run.
        for (int k = 1; k <= n - 2; ++k)
            workbook.SetCellText(2, 3 + k, numbered(text, k, " (dB)"));
    } else {
        workbook.SetCellText(2, 3, "Status");
        workbook.SetCellText(2, 4, text + " stdev (dB)");
        for (int k = 1; k <= n - 2; ++k) {
            workbook.SetCellText(2, 3 + 2 * k, numbered(text, k, " (dB)"));
            workbook.SetCellText(2, 4 + 2 * k, "Status");
        }
    }

    for (int b = 0; b < counts.bandCount; ++b) {
        const int row = 3 + b;
        reader.m_FirstFrqInx = counts.bands.lower + b;
        const auto values = Load(reader, 0, n, n);
        // The row number comes from the band, so a band that cannot be loaded leaves an empty row
        // and the later bands do not move up.
        if (!values)
            continue;
        // Levels are still shown when their status cannot be read; each then gets the text for
        // status 0. The reverberation table drops such a row instead.
        const std::vector<uint32_t> status = LoadStatus(reader, n).value_or(std::vector<uint32_t>(n, 0u));
        workbook.SetCellText(row, 1, BandText(reader, counts.bands.lower + b, counts.bands.bandwidth));
        int column = 2;
        for (int p = 0; p < n; ++p) {
            workbook.SetCellNumber(row, column++, (*values)[p]);
            // Must skip the same period as the headings: a status after the standard deviation
            // would push the positions one column to the right.
            if (!kalder && p != 1)
                workbook.SetCellText(row, column++, StatusText(status[p], (*values)[p]));
        }
    }

    // First row after the bands. The helper writes one row further down, so with 21 bands in rows
    // 3 to 23 "A-net" stands in row 25.
    const int row = 3 + counts.bandCount;
    WriteFunctionRowSpaced(workbook, n, CFunction(5, 0, 2), row, "A-net");
    WriteFunctionRowSpaced(workbook, n, CFunction(7, 0, 2), row + 1, "C-net");
    WriteFunctionRowSpaced(workbook, n, CFunction(10, 0, 2), row + 2, "Flat-net");
}

// Writes the background-noise sheet; WriteRoomSheets calls it with the name "BGN". It has no
// status columns, so period p stands in column 2 + p and the network rows use WriteFunctionRow,
// not the spaced variant.
void BuildingAcousticsConvert::WriteReceivingRoom(CGenericWorkBook &workbook, int sheet, const std::string &name, int,
                                       int kind)
{
    insertSheet(workbook, sheet, name, "0.0");
    FileInterface_T &reader = *m_pReader;
    const SheetCounts counts = readCounts(reader, workbook, kind);
    const int n = counts.periods;
    reader.Set_nFrqs(1);
    reader.SetFunction(CFunction(kBandNetwork, 0, 2));

    workbook.SetCellText(2, 1, levelTitle(IsOverloaded(reader)));
    workbook.SetCellText(2, 2, "background noise");
    workbook.SetCellText(3, 1, "Frequency (Hz)");
    workbook.SetCellText(3, 2, "Leq mean (dB)");
    workbook.SetCellText(3, 3, "Leq stdev (dB)");
    for (int k = 1; k <= n - 2; ++k)
        workbook.SetCellText(3, 3 + k, numbered("Leq", k, " (dB)"));

    for (int b = 0; b < counts.bandCount; ++b) {
        reader.m_FirstFrqInx = counts.bands.lower + b;
        const auto values = Load(reader, 0, n, n);
        if (!values)
            continue;
        workbook.SetCellText(4 + b, 1, BandText(reader, counts.bands.lower + b, counts.bands.bandwidth));
        for (int p = 0; p < n; ++p)
            workbook.SetCellNumber(4 + b, 2 + p, (*values)[p]);
    }

    const int row = 4 + counts.bandCount;
    WriteFunctionRow(workbook, n, CFunction(5, 0, 2), row, "A-net");
    WriteFunctionRow(workbook, n, CFunction(7, 0, 2), row + 1, "C-net");
    WriteFunctionRow(workbook, n, CFunction(10, 0, 2), row + 2, "Flat-net");
}

void BuildingAcousticsConvert::WriteReverberation(CGenericWorkBook &workbook, int sheet, int kind, int)
{
    FileInterface_T &reader = *m_pReader;
    if (IsOldSpreadsheet(workbook, kind)) {
        // Only the messages: the tables apply their own limits.
        int periods = 0;
        reader.GetMeas_nPrds(periods);
        if (periods > kMaxOldPeriods)
            ShowMessageId(IDS_TOO_MANY_PERIODS);
        // The two tables stand one below the other on the same sheet, so the bands count twice:
        // 40000 bands need 80000 rows. This is also why a single table stops at 32500, half of the
        // limit.
        if (2LL * ReadBands(reader).count > kMaxOldBands)
            ShowMessageId(IDS_TOO_MANY_FREQUENCIES);
    }
    insertSheet(workbook, sheet, "Reverberation", "0.00");
    int row = 1;
    // The row is passed by reference and comes back just past the first table; the increment after
    // it leaves one empty row. A table whose function was not measured leaves the row as it was,
    // so the second one then starts in row 2.
    WriteReverberationTable(workbook, sheet, row, "", kind, 23, 0);
    ++row;
    WriteReverberationTable(workbook, sheet, row, "", kind, 24, 0);
}

void BuildingAcousticsConvert::WriteReverberationTable(CGenericWorkBook &workbook, int, int &row, const std::string &,
                                            int kind, int functionCode, int)
{
    FileInterface_T &reader = *m_pReader;
    const CFunction function(kBandNetwork, 0, functionCode);
    if (!reader.IsFunctionMeasured(function))
        return;
    int n = 0;
    reader.GetMeas_nPrds(n);
    n = std::max(0, n);
    // Cut without a message, because WriteReverberation has already shown it. The band limit below
    // applies to new spreadsheets as well.
    if (IsOldSpreadsheet(workbook, kind))
        n = std::min(n, kMaxOldPeriods);
    const Bands bands = ReadBands(reader);
    const int bandCount = std::min(bands.count, kMaxReverberationBands);
    const bool overloaded = IsOverloaded(reader);
    reader.Set_nFrqs(1);
    reader.SetFunction(function);
    // Used for the function texts of the bands and of the other networks below. A failed read
    // leaves an empty list, so no partly read parameters get into the headings.
    std::vector<float> parameters;
    if (reader.GetMeasBA_RT_Pars(parameters) != 0)
        parameters.clear();
    const std::string text = function.ToString(nullptr, &parameters, false, 0);
    const bool kalder = App().OptionKalder;

    std::string title =
        functionCode == 23 ? "Primary reverberation time - " : "Secondary reverberation time - ";
    if (overloaded)
        title += "oveloaded measurement";
    workbook.SetCellText(row, 1, title);
    workbook.SetCellText(row, 2, text);
    ++row;
    workbook.SetCellText(row, 1, "Frequency (Hz)");
    workbook.SetCellText(row, 2, text + " mean (sec)");
    workbook.SetCellText(row, 3, "Status");
    workbook.SetCellText(row, 4, text + " stdev (sec)");
    for (int k = 1; k <= n - 2; ++k) {
        workbook.SetCellText(row, 3 + 2 * k, numbered(text, k, " (sec)"));
        workbook.SetCellText(row, 4 + 2 * k, "Status(" + std::to_string(k) + ")");
    }
    ++row;

    // The row advances in the loop header, so it also moves on when a band is skipped. A band
    // needs both values and status here; lacking either, its row stays empty.
    for (int b = 0; b < bandCount; ++b, ++row) {
        reader.m_FirstFrqInx = bands.lower + b;
        const auto values = Load(reader, 0, n, n);
        const auto status = LoadStatus(reader, n);
        if (!values || !status)
            continue;
        workbook.SetCellText(row, 1, BandText(reader, bands.lower + b, bands.bandwidth));
        writeTimes(workbook, row, *values, *status, true);
    }

    int functions = 0;
    if (reader.GetMeas_nFunctions(functions) != 0)
        return;
    // Adds the functions of the other networks below the bands, which are already in the table.
    // Skipped entries advance the row too: with 6 functions the table ends 6 rows further down,
    // however many of them were written.
    for (int i = 0; i < functions; ++i, ++row) {
        CFunction other;
        if (reader.GetMeasFunction(other, i) != 0 || other.m_Function == kOverloadFunction ||
            other.m_Network == kBandNetwork)
            continue;
        reader.SetFunction(other);
        const auto values = Load(reader, 0, n, n);
        const auto status = LoadStatus(reader, n);
        if (!values || !status)
            continue;
        workbook.SetCellText(row, 1, other.ToString(nullptr, &parameters, false, 0));
        writeTimes(workbook, row, *values, *status, !kalder);
    }
}

void BuildingAcousticsConvert::WriteRating(CGenericWorkBook &workbook, int sheet, const std::string &name, int, int kind)
{
    insertSheet(workbook, sheet, name, "0.0");
    FileInterface_T &reader = *m_pReader;
    const SheetCounts counts = readCounts(reader, workbook, kind);
    const int bandCount = counts.bandCount;
    // Unlike the room sheets, this one reads a whole spectrum per function, so the reader is set
    // to the full band range once and index b in the loaded values is band lower + b.
    reader.Set_nFrqs(bandCount);
    reader.m_FirstFrqInx = counts.bands.lower;

    // The measured spectrum and its shifted reference curve; a later measured pair wins.
    static const struct {
        int measured;
        int reference;
        const char *label;
    } kPairs[] = {{44, 45, "R"}, {46, 48, "D"}, {47, 49, "D"}, {50, 52, "L"}, {51, 53, "L"}};
    std::optional<std::vector<float>> spectrum;
    std::optional<std::vector<float>> reference;
    std::string label;
    for (const auto &pair : kPairs) {
        if (!reader.IsFunctionMeasured(CFunction(kBandNetwork, 0, pair.measured)))
            continue;
        // Spectrum, reference and label are replaced together, so they belong to the same pair. A
        // later pair that is measured but cannot be loaded therefore also discards the values of
        // an earlier one.
        spectrum = LoadFunction(reader, CFunction(kBandNetwork, 0, pair.measured), bandCount);
        reference = LoadFunction(reader, CFunction(kBandNetwork, 0, pair.reference), bandCount);
        label = pair.label;
    }
    std::optional<std::vector<float>> terms;
    const CFunction termsFunction(5, 0, kTermsFunction);
    if (reader.IsFunctionMeasured(termsFunction))
        terms = LoadFunction(reader, termsFunction, 10);

    // The single number is the reference curve at 500 Hz.
    std::string single = " NA";
    // The band is found by its text because its index depends on where the measured range starts.
    // Values at or below kMissingThreshold count as missing; if no usable value is found, the
    // title keeps " NA".
    for (int b = 0; b < bandCount; ++b) {
        const std::optional<float> value = ValueAt(reference, b);
        if (!value || *value <= kMissingThreshold)
            continue;
        if (BandText(reader, counts.bands.lower + b, counts.bands.bandwidth).starts_with("500")) {
            char text[64];
            // Prints no decimals, so 52.0 becomes "52". The largest float has 39 digits before the
            // point, which fits the buffer.
            std::snprintf(text, sizeof text, "%.f", static_cast<double>(*value));
            single = text;
        }
    }

    workbook.SetCellText(1, 1, IsOverloaded(reader) ? "Rating, oveloaded measurement" : "Rating");
    workbook.SetCellText(2, 1, label + "w = " + single + " dB");
    workbook.SetCellText(3, 1, "Frequency (Hz)");
    workbook.SetCellText(3, 2, label + " (dB)");
    workbook.SetCellText(3, 3, label + "w (dB)");
    for (int b = 0; b < bandCount; ++b) {
        workbook.SetCellText(4 + b, 1, BandText(reader, counts.bands.lower + b, counts.bands.bandwidth));
        WriteValue(workbook, 4 + b, 2, ValueAt(spectrum, b));
        WriteValue(workbook, 4 + b, 3, ValueAt(reference, b));
    }

    workbook.SetDecimals("0", GetDecimalsSetting());
    if (!terms)
        return;
    // Each C term beside its Ctr term; the impact terms after one more empty row.
    static const struct {
        // The term is the index into the ten loaded values, not the row: the values hold the four
        // C terms first and then the four Ctr terms, while the sheet alternates between them.
        const char *label;
        int term;
    } kTerms[] = {{"C", 0},           {"Ctr", 4},           {"C (50-3150)", 1},  {"Ctr (50-3150)", 5},
                  {"C (50-5000)", 2}, {"Ctr (50-5000)", 6}, {"C (100-5000)", 3}, {"Ctr (100-5000)", 7},
                  {"Ci", 8},          {"Ci(50-2500)", 9}};
    // With 16 bands the last band is in row 19, "C" in row 21 and "Ctr (100-5000)" in row 28. The
    // extra step before term 8 then puts "Ci" in row 30.
    int row = 5 + bandCount;
    for (const auto &entry : kTerms) {
        if (entry.term == 8)
            ++row;
        workbook.SetCellText(row, 1, entry.label);
        WriteValue(workbook, row, 2, ValueAt(terms, entry.term));
        ++row;
    }
}

} // namespace convert
