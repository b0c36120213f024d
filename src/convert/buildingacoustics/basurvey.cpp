// Building-acoustics measurement files (survey and engineering method): a workbook with the
// sheet "Setup" and the sheets "Survey" (octave bands, here) and/or "Engineering" (third-octave
// bands, baengineering.cpp), as the measurement type names them.

#include "common/appservices.h"
#include "common/messages.h"
#include "common/pathutil.h"
#include "convert/buildingacoustics/bacommon_p.h"
#include "convert/buildingacoustics/buildingacousticsconvert.h"
#include "convert/conversionrequest.h"
#include "convert/measname.h"
#include "convert/workbooksave.h"
#include "platform/ui/ui.h"

#include <array>

namespace convert {

using namespace ba;

namespace {

/// The second argument every sheet creator passes on.
constexpr int kSheetCreatorArgument = 7;

const SpectrumColumn kAirborneColumns[] = {
    {2, 1, kGlobalObject, 2, "0.0"},  {3, 2, kGlobalObject, 2, "0.0"},  {4, 2, kReverbObject, 23, "0.00"},
    {5, 2, kReverbObject, 55, "0.0"}, {6, 1, kRatingObject, 46, "0.0"}, {7, 1, kRatingObject, 47, "0.0"},
    {8, 1, kRatingObject, 44, "0.0"},
};
const SpectrumColumn kImpactColumns[] = {
    {2, 2, kGlobalObject, 2, "0.0"},  {3, 2, kReverbObject, 23, "0.00"}, {4, 2, kReverbObject, 55, "0.0"},
    {5, 1, kRatingObject, 50, "0.0"}, {6, 1, kRatingObject, 51, "0.0"},
};

/// The band labels of a survey over the five octave bands 125 Hz to 2 kHz.
const std::array<const char *, 5> kSurveyBands = {"125Hz", "250Hz", "500Hz", "1.0kHz", "2.0kHz"};
/// Octave band numbers of 125 Hz and 2 kHz.
constexpr int kSurveyLowerBand = 7;
constexpr int kSurveyUpperBand = 11;

} // namespace

std::string BuildingAcousticsConvert::ConvertBASurvey(int mode)
{
    FileInterface_T &reader = *m_pReader;
    reader.SetChannel(1);

    std::string measType;
    if (reader.GetMeasBA_MeasType(measType) != 0)
        measType.clear();
    m_MeasName = SanitizeMeasName(ComposeMeasName(reader, "") + "_" +
                                  FirstListElement(measType).value_or("Survey"));
    reader.SetDataFormat(2);
    return WriteOneWorkBook("building-acoustics survey", "",
                            [&](CGenericWorkBook &workbook, ui::BusyIndication &busy) {
                                int sheet = 1;
                                WriteBASurveySetup(workbook, sheet++, "Setup", 0, m_Request.kind, measType);
                                busy.setMessage(m_MeasName);
                                if (Contains(measType, "Survey"))
                                    AddSurveySheet(workbook, sheet, mode, m_Request.kind, measType);
                                if (Contains(measType, "Engineering"))
                                    AddEngineeringSheet(workbook, sheet, mode, m_Request.kind, measType);
                                return true;
                            });
}

void BuildingAcousticsConvert::WriteBASurveySetup(CGenericWorkBook &workbook, int sheet, const std::string &name, int,
                                       int kind, const std::string &measType)
{
    WriteResultSetupHead(workbook, sheet, name, kind);
    FileInterface_T &reader = *m_pReader;
    workbook.SetDecimals("0,0", GetDecimalsSetting());
    std::string type;
    workbook.SetCellText(5, 1, "Measurement type");
    if (reader.GetMeasBA_MeasType(type) == 0)
        workbook.SetCellText(5, 2, type);
    float volume = 0;
    workbook.SetCellText(6, 1, "Volume");
    if (reader.GetMeasBA_RoomVolume(volume) == 0)
        workbook.SetCellNumber(6, 2, volume);
    workbook.SetCellText(6, 3, "m3");
    if (!Contains(measType, "Airborne"))
        return;
    float area = 0;
    workbook.SetCellText(7, 1, "Area");
    if (reader.GetMeasBA_RoomArea(area) == 0)
        workbook.SetCellNumber(7, 2, area);
    workbook.SetCellText(7, 3, "m2");
}

void BuildingAcousticsConvert::AddSurveySheet(CGenericWorkBook &workbook, int &sheet, int, int kind,
                                   const std::string &measType)
{
    CreateSurveySheet(workbook, sheet++, kind, kSheetCreatorArgument, measType);
}

void BuildingAcousticsConvert::AddEngineeringSheet(CGenericWorkBook &workbook, int &sheet, int, int kind,
                                        const std::string &measType)
{
    CreateEngineeringSheet(workbook, sheet++, kind, kSheetCreatorArgument, measType);
}

void BuildingAcousticsConvert::CreateSurveySheet(CGenericWorkBook &workbook, int sheet, int kind, int value,
                                      const std::string &measType)
{
    workbook.InsertSheets(sheet, 1);
    workbook.SetSheetName(sheet, "Survey");
    workbook.SelectSheet(sheet);
    int row = 1;
    WriteSurveyData(workbook, sheet, row, "Survey", kind, value, measType);
}

void BuildingAcousticsConvert::CreateEngineeringSheet(CGenericWorkBook &workbook, int sheet, int kind, int value,
                                           const std::string &measType)
{
    workbook.InsertSheets(sheet, 1);
    workbook.SetSheetName(sheet, "Engineering");
    workbook.SelectSheet(sheet);
    int row = 1;
    WriteEngineeringData(workbook, sheet, row, "Engineering", kind, value, measType);
}

void BuildingAcousticsConvert::WriteSurveyData(CGenericWorkBook &workbook, int, int &row, const std::string &title, int,
                                    int, const std::string &)
{
    FileInterface_T &reader = *m_pReader;
    const int decimals = GetDecimalsSetting();
    workbook.SetCellText(row, 1, title);
    ++row;
    std::string type;
    if (reader.GetMeasBA_MeasType(type) != 0)
        return;
    const bool airborne = Contains(type, "Airborne");

    static const char *const kAirborneHeader[] = {"1/1-oct.", "L1", "L2", "T", "k", "Dn", "DnT", "R'"};
    static const char *const kImpactHeader[] = {"1/1-oct.", "L", "T", "k", "Ln", "LnT"};
    if (airborne) {
        for (int i = 0; i < 8; ++i)
            workbook.SetCellText(row, i + 1, kAirborneHeader[i]);
    } else {
        for (int i = 0; i < 6; ++i)
            workbook.SetCellText(row, i + 1, kImpactHeader[i]);
    }
    ++row;

    reader.SetChannel(1);
    const Bands bands = ReadBands(reader);
    reader.Set_nFrqs(bands.count);
    reader.m_FirstFrqInx = bands.lower;
    const bool standardBands =
        bands.bandwidth == 1 && bands.lower == kSurveyLowerBand && bands.upper == kSurveyUpperBand;

    const SpectrumColumn *columns = airborne ? kAirborneColumns : kImpactColumns;
    const std::size_t columnCount = airborne ? std::size(kAirborneColumns) : std::size(kImpactColumns);
    std::vector<std::optional<std::vector<float>>> spectra;
    for (std::size_t c = 0; c < columnCount; ++c)
        spectra.push_back(LoadColumn(reader, columns[c], bands.count));

    for (int b = 0; b < bands.count; ++b, ++row) {
        workbook.SetDecimals("0.0", decimals);
        // Other band ranges than the five octaves of the survey are labelled by their bands.
        workbook.SetCellText(row, 1,
                             standardBands ? std::string(kSurveyBands[static_cast<std::size_t>(b)])
                                           : BandText(reader, bands.lower + b, bands.bandwidth));
        for (std::size_t c = 0; c < columnCount; ++c) {
            workbook.SetDecimals(columns[c].pattern, decimals);
            WriteValue(workbook, row, columns[c].column, ValueAt(spectra[c], b));
        }
    }

    // The single numbers: the reference curves at 500 Hz (the third band) and the adaptation
    // terms, two per airborne quantity (C, Ctr) and two per impact quantity (Ci, unused).
    workbook.SetDecimals("0.0", decimals);
    if (!SelectObject(reader, 1, kRatingObject))
        return;
    const auto terms = LoadFunction(reader, CFunction(kBandNetwork, 0, kTermsFunction), kRecordCapacity);
    const std::vector<int> references = airborne ? std::vector<int>{48, 49, 45} : std::vector<int>{52, 53};
    const int firstColumn = airborne ? 6 : 5;
    std::vector<std::optional<float>> weighted;
    for (int reference : references)
        weighted.push_back(
            ValueAt(LoadFunction(reader, CFunction(kBandNetwork, 0, reference), bands.count), 2));

    workbook.SetCellText(row, 1, "Weighted");
    for (std::size_t q = 0; q < weighted.size(); ++q)
        WriteValue(workbook, row, firstColumn + static_cast<int>(q), weighted[q]);
    ++row;
    workbook.SetCellText(row, 1, airborne ? "C" : "Ci");
    for (std::size_t q = 0; q < references.size(); ++q)
        WriteValue(workbook, row, firstColumn + static_cast<int>(q),
                   ValueAt(terms, 2 * static_cast<long long>(q)));
    ++row;
    if (!airborne)
        return;
    workbook.SetCellText(row, 1, "Ctr");
    for (std::size_t q = 0; q < references.size(); ++q)
        WriteValue(workbook, row, firstColumn + static_cast<int>(q),
                   ValueAt(terms, 2 * static_cast<long long>(q) + 1));
}

} // namespace convert
