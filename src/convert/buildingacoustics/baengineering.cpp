// The sheet "Engineering" of a building-acoustics measurement file: third-octave results with
// the mean and the per-position values of the room levels, reverberation time and background
// level, the normalised spectra, their single numbers and the spectrum adaptation terms.

#include "common/appservices.h"
#include "convert/buildingacoustics/bacommon_p.h"
#include "convert/buildingacoustics/buildingacousticsconvert.h"

#include <cstdio>

namespace convert {

using namespace ba;

namespace {

/// Functions 58 and 59 describe each measurement position with two numbers.
constexpr int kPositionFunctionA = 58;
constexpr int kPositionFunctionB = 59;
/// The single number of a reference curve is its eleventh band (500 Hz from 50 Hz on).
constexpr int kSingleNumberIndex = 10;

// Each entry gives sheet column, channel, object, function and number pattern. The columns must
// match the fixed header texts in WriteEngineeringData: column 6 takes function 46 under "Dn".
const SpectrumColumn kAirborneMeans[] = {
    {2, 1, kGlobalObject, 2, "0.0"},  {3, 2, kGlobalObject, 2, "0.0"},  {4, 2, kReverbObject, 23, "0.00"},
    {5, 2, kBgnObject, 2, "0.0"},     {6, 1, kRatingObject, 46, "0.0"}, {7, 1, kRatingObject, 47, "0.0"},
    {8, 1, kRatingObject, 44, "0.0"},
};
// Impact sheets have one level column instead of two, so the reverberation time moves to column 3
// and the two normalised spectra end at column 6.
const SpectrumColumn kImpactMeans[] = {
    {2, 2, kGlobalObject, 2, "0.0"},  {3, 2, kReverbObject, 23, "0.00"}, {4, 2, kBgnObject, 2, "0.0"},
    {5, 1, kRatingObject, 50, "0.0"}, {6, 1, kRatingObject, 51, "0.0"},
};

/// A group of per-position columns; its column field is not used.
struct PositionGroup {
    SpectrumColumn source;
    const char *header;
};

// The order here is the order of the column blocks on the sheet, for the headers as well as the
// values.
const PositionGroup kAirborneGroups[] = {
    {{0, 1, kGlobalObject, 2, "0.0"}, "L1"},
    {{0, 2, kGlobalObject, 2, "0.0"}, "L2"},
    {{0, 2, kReverbObject, 23, "0.00"}, "T"},
    {{0, 2, kBgnObject, 2, "0.0"}, "Lb"},
};
const PositionGroup kImpactGroups[] = {
    {{0, 2, kGlobalObject, 2, "0.0"}, "L"},
    {{0, 2, kReverbObject, 23, "0.00"}, "T"},
    {{0, 2, kBgnObject, 2, "0.0"}, "Lb"},
};

/// The positions of one group as read: their header texts and their values, position k of
/// band b at k x band count + b.
struct GroupData {
    // The number of headers also tells the writer how many columns the group takes, even when the
    // values failed to load.
    std::vector<std::string> headers;
    std::optional<std::vector<float>> values;
};

// Selects the group's channel and object, builds one header per position from the two position
// functions, then loads the group's own function for all positions at once. A group that cannot be
// selected, or has no positions, comes back empty and takes no columns.
GroupData readGroup(FileInterface_T &reader, const PositionGroup &group, int bandCount)
{
    GroupData data;
    int periods = 0;
    if (!SelectObject(reader, group.source.channel, group.source.object) ||
        reader.GetMeas_nPrds(periods) != 0)
        return data;
    // Periods 0 and 1 are the mean and the standard deviation.
    const int positions = periods - 2;
    if (positions <= 0)
        return data;
    // The position numbers are loaded as one value per period, starting at period 2 behind the
    // mean and the deviation, so index k belongs to position k + 1.
    reader.SetFunction(CFunction(5, 0, kPositionFunctionA));
    const auto first = Load(reader, 2, positions, positions);
    reader.SetFunction(CFunction(5, 0, kPositionFunctionB));
    const auto second = Load(reader, 2, positions, positions);
    for (int k = 0; k < positions; ++k) {
        char text[128];
        const auto a = ValueAt(first, k);
        const auto b = ValueAt(second, k);
        // Both numbers are needed for the long form, such as "L1 1 (3 2)"; otherwise the header is
        // just "L1 1".
        if (a && b)
            std::snprintf(text, sizeof text, "%s %d (%d %d)", group.header, k + 1, Truncated(*a),
                          Truncated(*b));
        else
            std::snprintf(text, sizeof text, "%s %d", group.header, k + 1);
        data.headers.push_back(text);
    }
    // The position functions above changed the reader's current function, so the measured one is
    // set before its values are loaded.
    reader.SetFunction(CFunction(kBandNetwork, 0, group.source.function));
    // The product is formed as long long, so many positions times many bands cannot overflow int.
    data.values = Load(reader, 2, positions, static_cast<long long>(positions) * bandCount);
    return data;
}

} // namespace

// Writes title, header row, one row per band, then the single numbers and adaptation terms. All
// loads for the band table finish before its rows are written, because each load moves the
// reader's selection. The caller's row moves along with the output, also when the method returns
// early.
void BuildingAcousticsConvert::WriteEngineeringData(CGenericWorkBook &workbook, int, int &row, const std::string &title,
                                         int, int, const std::string &)
{
    FileInterface_T &reader = *m_pReader;
    const int decimals = GetDecimalsSetting();
    workbook.SetCellText(row, 1, title);
    ++row;
    reader.SetXferFormat(1);

    // Channel 1 sets the band range for the whole sheet; the columns from channel 2 are loaded
    // with the same one.
    reader.SetChannel(1);
    const Bands bands = ReadBands(reader);
    std::vector<std::string> labels;
    for (int band = bands.lower; band < bands.lower + bands.count; ++band) {
        std::string text;
        reader.GetFrqStr(text, "%s", band, false);
        labels.push_back(text);
    }
    // LoadColumn and readGroup load from this band window, so it must be set before either is
    // called.
    reader.Set_nFrqs(bands.count);
    reader.m_FirstFrqInx = bands.lower;

    std::string type;
    // Without a measurement type the column layout is unknown, so only the title has been written
    // by then.
    if (reader.GetMeasBA_MeasType(type) != 0)
        return;
    // A type text without "Airborne" gets the impact layout.
    const bool airborne = Contains(type, "Airborne");

    std::vector<std::string> headers =
        airborne ? std::vector<std::string>{"1/3-oct.", "L1", "L2", "T", "Lb", "Dn", "DnT", "R'"}
                 : std::vector<std::string>{"1/3-oct.", "L", "T", "Lb", "Ln", "LnT"};
    const std::vector<std::string> termLabels =
        airborne ? std::vector<std::string>{"Weighted",      "C",   "C (50-3150)",   "C (50-5000)",
                                            "C (100-5000)",  "Ctr", "Ctr (50-3150)", "Ctr (50-5000)",
                                            "Ctr (100-5000)"}
                 : std::vector<std::string>{"Weighted", "Ci", "Ci (50-2500)"};

    const PositionGroup *groups = airborne ? kAirborneGroups : kImpactGroups;
    const std::size_t groupCount = airborne ? std::size(kAirborneGroups) : std::size(kImpactGroups);
    std::vector<GroupData> positions;
    for (std::size_t g = 0; g < groupCount; ++g) {
        // Appending each group's headers straight after reading it keeps the header order equal to
        // the order in which the band rows write the groups.
        positions.push_back(readGroup(reader, groups[g], bands.count));
        headers.insert(headers.end(), positions.back().headers.begin(), positions.back().headers.end());
    }

    for (std::size_t i = 0; i < headers.size(); ++i)
        workbook.SetCellText(row, static_cast<int>(i) + 1, headers[i]);
    ++row;

    const SpectrumColumn *means = airborne ? kAirborneMeans : kImpactMeans;
    const std::size_t meanCount = airborne ? std::size(kAirborneMeans) : std::size(kImpactMeans);
    std::vector<std::optional<std::vector<float>>> meanValues;
    for (std::size_t c = 0; c < meanCount; ++c)
        meanValues.push_back(LoadColumn(reader, means[c], bands.count));

    for (int b = 0; b < bands.count; ++b, ++row) {
        workbook.SetDecimals("0.0", decimals);
        workbook.SetCellText(row, 1, labels[static_cast<std::size_t>(b)]);
        for (std::size_t c = 0; c < meanCount; ++c) {
            // The pattern changes from column to column (times use "0.00", levels "0.0"), so it is
            // set before each value.
            workbook.SetDecimals(means[c].pattern, decimals);
            WriteValue(workbook, row, means[c].column, ValueAt(meanValues[c], b));
        }
        // First column after the fixed ones: airborne means end at column 8, impact means at
        // column 6.
        int column = airborne ? 9 : 7;
        for (std::size_t g = 0; g < groupCount; ++g) {
            workbook.SetDecimals(groups[g].source.pattern, decimals);
            const long long count = static_cast<long long>(positions[g].headers.size());
            // Values lie position by position: with 21 bands, band index 4 of the second position
            // is at 1 * 21 + 4 = 25. The column advances for every header, which keeps later
            // groups under their own headers.
            for (long long k = 0; k < count; ++k, ++column)
                WriteValue(workbook, row, column, ValueAt(positions[g].values, k * bands.count + b));
        }
    }

    // Single numbers and adaptation terms: eight airborne terms per quantity (Dn, DnT, R'), two
    // impact terms per quantity (Ln, LnT) eight places apart.
    workbook.SetDecimals("0.0", decimals);
    // Without a rating object the sheet ends after the band table.
    if (!SelectObject(reader, 1, kRatingObject))
        return;
    // Listed in column order, so entry q lands under its spectrum: function 48 goes to column 6
    // below "Dn", function 52 to column 5 below "Ln".
    const std::vector<int> references = airborne ? std::vector<int>{48, 49, 45} : std::vector<int>{52, 53};
    const int firstColumn = airborne ? 6 : 5;
    std::vector<std::optional<float>> weighted;
    for (int reference : references) {
        weighted.push_back(ValueAt(LoadFunction(reader, CFunction(kBandNetwork, 0, reference), bands.count),
                                   kSingleNumberIndex));
    }
    workbook.SetCellText(row, 1, termLabels[0]);
    for (std::size_t q = 0; q < weighted.size(); ++q)
        WriteValue(workbook, row, firstColumn + static_cast<int>(q), weighted[q]);
    ++row;

    const auto terms = LoadFunction(reader, CFunction(kBandNetwork, 0, kTermsFunction), kRecordCapacity);
    // Starts at 1 because label 0, "Weighted", already has its row. The first term of the second
    // quantity (q = 1, j = 1) is read at index 8, the second at index 9.
    for (std::size_t j = 1; j < termLabels.size(); ++j, ++row) {
        workbook.SetCellText(row, 1, termLabels[j]);
        for (std::size_t q = 0; q < references.size(); ++q)
            WriteValue(workbook, row, firstColumn + static_cast<int>(q),
                       ValueAt(terms, static_cast<long long>(8 * q + j - 1)));
    }
    // Impact sheets move on one further row after their terms.
    if (!airborne)
        ++row;
}

} // namespace convert
