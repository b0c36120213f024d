// STIPA measurements (speech transmission index): the workbook "<name>_STIPA" with "Setup" and
// the sheet "STIPA", the loading of the results that the STIPA overview shares, and the rating
// of an STI value.

#include "common/listtext.h"
#include "convert/converterhelpers.h"
#include "convert/power/powerconvert.h"
#include "convert/power/stiparesult_p.h"
#include "convert/readerloads.h"

#include <cstddef>

namespace convert {

using namespace readerloads;

namespace power {

// The seven entries stand in the order of speech[k] and the noise levels, so the position in this
// list is the octave index k in the sheet and in the overview's columns. It has to keep
// kOctaveCount entries.
const char *const kOctaveList = "125Hz,250Hz,500Hz,1.0kHz,2.0kHz,4.0kHz,8.0kHz";
// Pair k - 1 belongs to octave k; 125 Hz (k = 0) has none. For 1.0kHz, k is 3, so pair 2, "2 Hz"
// and "10 Hz", labels record[12] and record[13].
const char *const kModulationList =
    "{1 Hz,5 Hz},{0.63 Hz,3.15 Hz},{2 Hz,10 Hz},{1.25 Hz,6.3 Hz},{0.8 Hz,4 Hz},{2.5 Hz,12.5 Hz}";

// Selects one function after another on the reader, so the reader is left on a different function
// than it came with. The record and the speech levels are required; the A-weighted level is
// optional.
std::optional<STIPAResult> LoadSTIPAResult(FileInterface_T &reader)
{
    STIPAResult result;
    const auto record = LoadFunction(reader, CFunction(5, 0, 57), kRecordSize);
    if (!record)
        return std::nullopt;
    if (reader.SetFunction(CFunction(2, 0, 2)) != 0)
        return std::nullopt;
    // Starting at the index of 125 Hz and taking seven values makes speech[k] line up with entry k
    // of kOctaveList.
    reader.m_FirstFrqInx = reader.Frq2FrqInx(125.0);
    reader.Set_nFrqs(kOctaveCount);
    const auto speech = Load(reader, 0, 1, kOctaveCount);
    if (!speech)
        return std::nullopt;
    // A successful load holds exactly kRecordSize floats, so the index stays in range.
    for (int i = 0; i < kRecordSize; ++i)
        result.record[static_cast<std::size_t>(i)] = (*record)[static_cast<std::size_t>(i)];
    for (int i = 0; i < kOctaveCount; ++i)
        result.speech[static_cast<std::size_t>(i)] = (*speech)[static_cast<std::size_t>(i)];

    // A missing A-weighted level reads as missing, never as a value of another load.
    if (const auto level = LoadFunction(reader, CFunction(5, 0, 2), 1))
        result.aLevel = level->front();
    result.overloaded = IsOverloaded(reader);
    // One index at the limit is enough. The comparison is made in double: a stored 1.2f widens to
    // about 1.20000005 and counts, while 1.19 does not.
    for (int i = 0; i < kModulationCount; ++i)
        result.questionable =
            result.questionable || static_cast<double>(result.record[kFirstModulation + i]) >= 1.2;
    return result;
}

} // namespace power

using namespace power;

std::string GetSTIRating(double value)
{
    // The thresholds must stay in descending order, because the first one that the value reaches
    // decides. 0.62 misses 0.75 but reaches 0.6, so it is "Good"; 0.2 reaches none and falls
    // through to "Bad".
    static constexpr struct {
        double threshold;
        const char *word;
    } kRatings[] = {{0.75, "Excellent"}, {0.6, "Good"}, {0.45, "Fair"}, {0.3, "Poor"}};
    for (const auto &rating : kRatings) {
        if (!(value < rating.threshold))
            return rating.word;
    }
    return "Bad";
}

std::string PowerConvert::ConvertSTIPA(int type)
{
    return ConvertResultFile(type, "_STIPA", &PowerConvert::WriteSTIPASetup, &PowerConvert::AddSTIPASheet);
}

void PowerConvert::WriteSTIPASetup(CGenericWorkBook &workbook, int sheet, const std::string &name, int kind)
{
    WriteResultSetupHead(workbook, sheet, name, kind);
    workbook.SetCellText(5, 1, "Measurement type");
    workbook.SetCellText(5, 2, "STIPA");
}

void PowerConvert::AddSTIPASheet(CGenericWorkBook &workbook, int &sheet, int type)
{
    // The object has to be selected before the sheet is built, since LoadSTIPAResult reads
    // whatever object the reader has selected.
    m_pReader->SetA_Obj(type, 0, true);
    CreateSTIPASheet(workbook, sheet);
    // The caller's sheet number moves on, so a following sheet does not take this one's place.
    ++sheet;
}

void PowerConvert::CreateSTIPASheet(CGenericWorkBook &workbook, int sheet)
{
    workbook.InsertSheets(sheet, 1);
    workbook.SetSheetName(sheet, "STIPA");
    workbook.SelectSheet(sheet);
    int row = 1;
    WriteSTIPAData(workbook, row);
}

void PowerConvert::WriteSTIPAData(CGenericWorkBook &workbook, int &row)
{
    const int decimals = GetDecimalsSetting();
    workbook.SetCellText(row++, 1, "STIPA");
    workbook.SetDecimals("0.0", decimals);
    // The title is already written here, so a measurement that does not load leaves a sheet with
    // the title alone.
    const std::optional<STIPAResult> result = LoadSTIPAResult(*m_pReader);
    if (!result)
        return;
    const bool noise = result->HasNoise();
    const auto &record = result->record;

    const CMultiArray header("Octave,Mod.freq.,m,Speech Ls(dB),B.G.Noise Ln(dB)");
    // The noise heading comes last in the list, so leaving it out does not shift the other
    // columns.
    for (int i = 0; i < (noise ? 5 : 4); ++i)
        workbook.SetCellText(row, 1 + i, header.GetAt(i).GetValue());
    ++row;

    const CMultiArray octaves(kOctaveList);
    const CMultiArray pairs(kModulationList);
    for (int k = 0; k < kOctaveCount; ++k) {
        workbook.SetCellText(row, 1, octaves.GetAt(k).GetValue());
        workbook.SetCellNumber(row, 4, result->speech[static_cast<std::size_t>(k)]);
        if (noise)
            workbook.SetCellNumber(row, 5, record[static_cast<std::size_t>(kFirstNoiseLevel + k)]);
        ++row;
        // From 250 Hz on, two modulation rows follow the octave row, then a blank one. The first
        // octave thus takes two rows and each later one four.
        if (k >= 1) {
            workbook.SetDecimals("0.00", decimals);
            for (int half = 0; half < 2; ++half, ++row) {
                workbook.SetCellText(row, 2, pairs.GetAt(k - 1).GetAt(half).GetValue());
                // 6 + 2 * k is kFirstModulation + 2 * (k - 1): k = 1 reads record[8] and
                // record[9], k = 6 reads record[18] and record[19], the last two before kSTI.
                workbook.SetCellNumber(row, 3, record[static_cast<std::size_t>(6 + 2 * k + half)]);
            }
            // Back to one decimal for the levels of the next octave.
            workbook.SetDecimals("0.0", decimals);
        }
        ++row;
    }

    workbook.SetCellText(row, 1, "A");
    workbook.SetCellNumber(row, 3, result->aLevel);
    row += 2;

    if (noise)
        workbook.SetCellText(row, 5, "NCorr");
    ++row;
    workbook.SetDecimals("0.00", decimals);
    // Captures row by reference and leaves it one below the values, which is where the caller then
    // puts the rating words.
    const auto writeResultRow = [&](const char *label, int value, int corrected) {
        workbook.SetCellText(row, 1, label);
        if (result->overloaded)
            workbook.SetCellText(row, 2, "OVL");
        workbook.SetCellNumber(row, 3, record[static_cast<std::size_t>(value)]);
        if (result->questionable)
            workbook.SetCellText(row, 4, "?");
        if (noise) {
            workbook.SetCellNumber(row, 5, record[static_cast<std::size_t>(corrected)]);
            if (result->questionable)
                workbook.SetCellText(row, 6, "?");
        }
        ++row;
    };
    writeResultRow("STI", kSTI, kSTICorrected);
    workbook.SetCellText(row, 3, GetSTIRating(record[kSTI]));
    if (noise)
        workbook.SetCellText(row, 5, GetSTIRating(record[kSTICorrected]));
    // Steps over the rating row and leaves one row blank.
    row += 2;
    writeResultRow("CIS", kCIS, kCISCorrected);
}

} // namespace convert
