// The Power and Kommune (municipal day and night assessment) sheets of the Vex412 converter.

#include "convert/showtr407error.h"
#include "convert/vex412/vex412convertxl.h"

namespace convert {

using namespace rawvbf;

namespace {

constexpr uint16_t kOverloadBit = 0x8000;
/// K1 of this value (3 dB) means the background noise is too high.
constexpr uint16_t kK1TooHigh = 384;
/// A level difference to the background below this (1/128 dB, 3 dB) is too small.
constexpr int kLdiffTooSmall = 384;
// The table has 40 numbered positions and a closing sum row. The reader fills m_PowerItems with
// this many items in one call, so the array's size in the class must change together with this
// count.
constexpr int kPowerPositions = 41;

// The blank in "NO " keeps it as wide as "YES". A code other than 0 or 1 gives "?", while the
// caller still writes the raw number beside it.
const char *ImpulsiveName(uint8_t code)
{
    switch (code) {
    case 0:
        return "NO ";
    case 1:
        return "YES";
    default:
        return "?";
    }
}

} // namespace

// Reads the power block and then the position items in file order, writing the rows of one before
// reading the next. A failed read therefore ends the sheet but leaves the rows above it in place.
void Vex412ConvertXl::WritePowerData()
{
    m_WorkBook.SetNumberFormat("0.0");
    WriteFileHeader();
    // The setup listing also writes on "Setup", so "Data" has to be selected again before the
    // result rows.
    SelectData();
    if (m_DataKind < 2)
        return;
    if (!ReadVex412PowerBlock(m_File, m_Power)) {
        ShowTr407Error(tr407error::ReadFailed, true);
        return;
    }
    const Vex412PowerBlock &p = m_Power;
    // An alias of the member cursor: NumberRow and TextRow advance it themselves, whereas rows
    // built from single cells need their own ++row.
    int &row = m_DataRow;
    NumberRow(row, "Calibration factor", LevelValue(0, p.calibration), "dB");
    TextRow(row, "Measurement time", FormatBcdDigits(p.measurementTime, 3),
            FormatBcdDateTime(p.measurementTime, 3));
    NumberRow(row, "Power impulsive", p.impulsive, ImpulsiveName(p.impulsive));
    // The first condition that holds picks the unit, so only one warning appears. With no
    // overload, K1 = 384 and K2 = 900, the text names the background noise and not the
    // environmental correction. K2 = 896, exactly 7 dB, gives no warning.
    const char *lwUnit = "dB";
    if (p.lw & kOverloadBit)
        lwUnit = "dB ** Ovl **";
    else if (p.k1 == kK1TooHigh)
        lwUnit = "dB ** BGN TOO HIGH **";
    else if (m_Setup.k2 > kVex412K2TooHigh)
        lwUnit = "dB ** ENV CORR TOO HIGH **";
    NumberRow(row, "Sound Power Value, Lw", LevelValue(1, p.lw), lwUnit);
    // K1 is marked here independently of the Lw row, so its warning still shows when an overload
    // took the unit above.
    NumberRow(row, "Background noise correction, K1", LevelValue(5, p.k1),
              p.k1 == kK1TooHigh ? "dB ** TOO HIGH **" : "dB");
    // The area is stored in hundredths: 1250 becomes 12.5 m2.
    NumberRow(row, "Surface area", p.surfaceArea * 0.01, "m2");
    ++row;

    // All items are read before the headings are written, so a failed read leaves no table without
    // rows.
    if (!ReadVex412PowerItems(m_File, m_PowerItems, kPowerPositions)) {
        ShowTr407Error(tr407error::ReadFailed, true);
        return;
    }
    int column = 1;
    for (const char *heading : {"Pos", "OVL", "LeqA", "BGN", "PeakC", "DI", "LeqAI", "Imp."})
        m_WorkBook.SetCellText(row, column++, heading);
    ++row;
    for (int i = 1; i <= kPowerPositions; ++i) {
        const Vex412PowerItem &item = m_PowerItems[i - 1];
        if (i < kPowerPositions)
            m_WorkBook.SetCellNumber(row, 1, i);
        else
            m_WorkBook.SetCellText(row, 1, "Sum");
        // Joining the two words lets one test find the overload bit in either; the other four
        // words do not affect this column.
        m_WorkBook.SetCellNumber(row, 2, ((item.leqA | item.bgn) & kOverloadBit) != 0 ? 1 : 0);
        column = 3;
        // The order must match the headings from "LeqA" on, which start at column 3.
        for (uint16_t word : {item.leqA, item.bgn, item.peakC, item.di, item.leqAI, item.imp})
            m_WorkBook.SetCellNumber(row, column++, LevelValue(3, word));
        ++row;
    }
}

void Vex412ConvertXl::WriteKommuneData()
{
    m_WorkBook.SetNumberFormat("0.0");
    WriteFileHeader();
    SelectData();
    if (m_DataKind < 2)
        return;
    if (!ReadVex412DayNightBlock(m_File, m_DayNight)) {
        ShowTr407Error(tr407error::ReadFailed, true);
        return;
    }
    const Vex412DayNightBlock &d = m_DayNight;
    int &row = m_DataRow;
    NumberRow(row, "Calibration factor", LevelValue(0, d.calibration), "dB");
    TextRow(row, "Measurement time", FormatBcdDigits(d.measurementTime, 3),
            FormatBcdDateTime(d.measurementTime, 3));
    // Any value other than 1 is labelled as the day range; the stored number stays visible beside
    // it.
    NumberRow(row, "Day/Night selection", d.dayNight, d.dayNight == 1 ? "2200-0600" : "0600-2200");
    // The rows carry no period number, so a period is known only by its place: seven groups of
    // seven rows, 49 in all.
    for (int p = 0; p < 7; ++p) {
        NumberRow(row, "A-weighted Leq", LevelValue(1, d.leq[p]), "dB");
        NumberRow(row, "A-weighted Leq Impulse", LevelValue(1, d.leqImpulse[p]), "dB");
        NumberRow(row, "A-weighted Tmax5 Fast", LevelValue(1, d.tmax5Fast[p]), "dB");
        NumberRow(row, "A-weighted Max Fast", LevelValue(1, d.maxFast[p]), "dB");
        NumberRow(row, "A-weighted Min Fast", LevelValue(1, d.minFast[p]), "dB");
        NumberRow(row, "A-weighted SEL", LevelValue(1, d.sel[p]), "dB");
        NumberRow(row, "C-weighted Peak", LevelValue(1, d.peakC[p]), "dB");
    }
    if (!ReadVex412DayNightBlock2(m_File, m_DayNight2)) {
        ShowTr407Error(tr407error::ReadFailed, true);
        return;
    }
    WriteKommuneSecondBlock();
}

// Needs m_DayNight2 already read, and continues at the row where the first block's rows ended.
void Vex412ConvertXl::WriteKommuneSecondBlock()
{
    const Vex412DayNightBlock2 &d = m_DayNight2;
    int &row = m_DataRow;
    for (int p = 0; p < 7; ++p) {
        NumberRow(row, "A-weighted Lm", LevelValue(1, d.lm[p]), "dB");
        NumberRow(row, "A-weighted Lf", LevelValue(1, d.lf[p]), "dB");
        // Ldiff counts 1/128 dB from 0; moved by 64 dB it reads as a level word.
        if (d.lm[p] == 0)
            TextRow(row, "A-weighted Ldiff", "-", "dB");
        else
            NumberRow(row, "A-weighted Ldiff", LevelValue(1, static_cast<uint16_t>(d.ldiff[p] + 0x2000)),
                      "dB");
        // The mark follows the level difference, not the correction printed in this row: 383 is
        // marked, 384 (exactly 3 dB) is not.
        NumberRow(row, "Background noise correction", LevelValue(1, d.bgnCorrection[p]),
                  d.ldiff[p] < kLdiffTooSmall ? "dB ** TOO HIGH **" : "dB");
    }
    NumberRow(row, "'Beurteilungs' Value", LevelValue(1, d.assessment), AssessmentUnit());

    for (int p = 0; p < 6; ++p) {
        const uint8_t *entry = d.measured[p];
        // The setup's off bit is tested first, so times stored for a switched-off period are never
        // printed. Otherwise a first byte of 0 means there is no time, and both rows get dashes.
        if (m_Setup.dayPeriods[p][0] & 0x80) {
            TextRow(row, "Measured from", "-", "OFF");
            TextRow(row, "Measured until", "-", "OFF");
        } else if (entry[0] == 0) {
            TextRow(row, "Measured from", "--.--.--");
            TextRow(row, "Measured until", "--.--.--");
        } else {
            // An entry is six bytes: the start in bytes 0 to 2 and the end in bytes 3 to 5.
            TextRow(row, "Measured from", FormatBcdDigits(entry, 3), FormatBcdDateTime(entry, 3));
            TextRow(row, "Measured until", FormatBcdDigits(entry + 3, 3), FormatBcdDateTime(entry + 3, 3));
        }
    }
}

std::string Vex412ConvertXl::AssessmentUnit() const
{
    const Vex412DayNightBlock2 &d = m_DayNight2;
    // Overload outranks the background warning, as it does for Lw on the Power sheet.
    if (d.assessment & kOverloadBit)
        return "dB ** Ovl **";
    // The assessment is too close to the background when any period that was measured lies
    // less than 3 dB above it, as the per-period correction rows mark it.
    for (int p = 0; p < 7; ++p)
        if (d.lm[p] != 0 && d.ldiff[p] < kLdiffTooSmall)
            return "dB ** BGN TOO HIGH **";
    return "dB";
}

} // namespace convert
