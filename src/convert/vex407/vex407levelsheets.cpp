// Level, Band narrow, Event, Pure tone and Print sheets of the Vex407 converter.

#include "convert/showtr407error.h"
#include "convert/vex407/vex407convertxl.h"
#include "platform/rawvbf/vex407names.h"
#include "platform/rawvbf/vex407words.h"

#include <cstdio>

namespace convert {

using namespace rawvbf;

// Writes the level sheet in the order the file stores its parts: the level block first, then, if
// the setup says so, the distribution counts that follow it. The setup must already be in m_Setup,
// because the percentile names, the options and the fullscale come from there. A data kind other
// than 2 gets the header and nothing more.
void Vex407ConvertXl::WriteLevelData()
{
    m_WorkBook.SetNumberFormat("0.0");
    SelectSetup();
    WriteFileHeader(m_DataRow, m_SetupRow);
    SelectData();
    if (m_DataKind != 2)
        return;
    if (!ReadVex407LevelBlock(m_File, m_Level)) {
        ShowTr407Error(tr407error::ReadFailed, true);
        return;
    }
    const Vex407LevelBlock &l = m_Level;
    int &row = m_DataRow;

    m_WorkBook.SetNumberFormat("0.0");
    m_WorkBook.SetCellText(row, 1, "Overload");
    // The cast makes the sum a floating-point one, so two large counters cannot overflow. With 25
    // samples overloaded and 75 not, the row shows 25.0. With no samples at all the division is
    // skipped and the value cell stays empty, while the label and the unit are still written.
    const double samples = static_cast<double>(l.samplesWithOverload) + l.samplesWithoutOverload;
    if (samples > 0)
        m_WorkBook.SetCellNumber(row, 2, 100.0 * l.samplesWithOverload / samples);
    m_WorkBook.SetCellText(row, 3, "%");
    ++row;

    struct LevelRow {
        const char *label;
        uint16_t word;
    };
    // The list order is the row order on the sheet. The words share one conversion kind, 1; the
    // percentile levels further down need kind 2, so they cannot simply be added to this list.
    for (const LevelRow &r : {LevelRow{"Min fast", l.minFast}, LevelRow{"Max fast", l.maxFast},
                              LevelRow{"Min slow", l.minSlow}, LevelRow{"Max slow", l.maxSlow},
                              LevelRow{"Min impulse", l.minImpulse}, LevelRow{"Max impulse", l.maxImpulse},
                              LevelRow{"SEL", l.sel}, LevelRow{"Leq impulse", l.leqImpulse},
                              LevelRow{"Leq", l.leq}, LevelRow{"Tmax5", l.tmax5}, LevelRow{"Tmax3", l.tmax3}})
        NumberRow(row, r.label, LevelValue(1, r.word), "dB");
    // The row appears only if the version is recent enough and the KB option is set; otherwise the
    // peak rows move up by one.
    if (Vex407VersionAtLeast(m_Version, 0x2700) && (m_Setup.options & kVex407OptionKb))
        NumberRow(row, "KBFTm", LevelValue(1, l.kbftm), "dB");
    for (const LevelRow &r : {LevelRow{"Peak-", l.peakMinus}, LevelRow{"Peak+", l.peakPlus},
                              LevelRow{"Peak absolute", l.peakAbsolute}})
        NumberRow(row, r.label, LevelValue(1, r.word), "dB");
    for (int k = 0; k < 8; ++k)
        NumberRow(row, Vex407PercentileName(m_Setup.percentiles[k], m_Version),
                  LevelValue(2, l.percentileLevels[k]), "dB");
    NumberRow(row, "Samples w. OVL", l.samplesWithOverload);
    NumberRow(row, "Samples wo. OVL", l.samplesWithoutOverload);

    // The stop on timeDistributionStored applies from version 0x2600 on. A file of version 0x2500
    // skips this test and is judged by distributionStored alone.
    if (Vex407VersionAtLeast(m_Version, 0x2600) && m_Setup.timeDistributionStored == 0)
        return;
    NumberRow(row, "Distribution counter", m_Setup.distributionCounter);
    // The counter row has been written by now, so a setup without a stored distribution still
    // shows its counter but no class rows.
    if (m_Setup.distributionStored == 0)
        return;

    // 452 classes of 0.2 dB from the fullscale up; L accumulates as the instrument's own tables do.
    const double fullscale = m_Setup.fullscale;
    // The last class lies 451 steps, or 90.2 dB, above the fullscale. The bound of 90.3 leaves
    // half a step of room, so the rounding error that builds up in level can neither drop that
    // class nor add another.
    for (double level = fullscale; level <= fullscale + 90.3; level += 0.2) {
        RawFieldReader in(m_File);
        uint32_t count = 0;
        in.u32(count);
        // A short file ends the table here. The class rows written before it stay on the sheet.
        if (!in.ok()) {
            ShowTr407Error(tr407error::ReadFailed, true);
            break;
        }
        WriteClassRow(row, count, level, fullscale);
        ++row;
    }
}

// Shared by the level distribution and the time distribution. The row comes in by value, so the
// caller has to advance it, and may first add cells from column 4 on.
void Vex407ConvertXl::WriteClassRow(int row, uint32_t count, double level, double fullscale)
{
    m_WorkBook.SetCellNumber(row, 1, count);
    // The exact comparison of doubles works because the callers' loops start with level set to
    // fullscale itself, before any step has been added.
    if (level == fullscale) {
        m_WorkBook.SetCellText(row, 2, "Class <=");
        m_WorkBook.SetCellNumber(row, 3, level);
    } else if (level > fullscale + 90.1) {
        // The open class at the top is labelled with its lower limit, which is the level of the
        // class before it. With a fullscale of 100 the last level is 190.2, so the row reads
        // "Class >" 190.0.
        m_WorkBook.SetCellText(row, 2, "Class >");
        m_WorkBook.SetCellNumber(row, 3, level - 0.2);
    } else {
        m_WorkBook.SetCellText(row, 2, "Class");
        m_WorkBook.SetCellNumber(row, 3, level);
    }
}

void Vex407ConvertXl::WriteBandNarrowData()
{
    WriteLevelData();
}

void Vex407ConvertXl::WriteEventData()
{
    SelectData();
    m_WorkBook.SetNumberFormat("0");
    // This branch has to come before WriteFileHeader, since WriteLevelData writes the header
    // itself and the sheet would otherwise carry it twice.
    if (m_DataKind == 2) {
        WriteLevelData();
        return;
    }
    WriteFileHeader(m_DataRow, m_SetupRow);
    if (m_DataKind != 3)
        return;
    SelectData();
    int &row = m_DataRow;
    m_WorkBook.SetCellText(row, 1, "Event overload flag");
    if (!ReadVex407EventBlock(m_File, m_Event)) {
        ShowTr407Error(tr407error::ReadFailed, true);
        return;
    }
    const Vex407EventBlock &e = m_Event;
    // Any nonzero flag byte is shown as 1, so the number always agrees with the ON or OFF beside
    // it.
    m_WorkBook.SetCellNumber(row, 2, e.overload != 0 ? 1 : 0);
    m_WorkBook.SetCellText(row, 3, e.overload != 0 ? "ON" : "OFF");
    ++row;

    m_WorkBook.SetNumberFormat("0.0");
    // Event levels are converted with kind 0, not with the kinds 1 and 2 of the level block,
    // although both are 16-bit words.
    NumberRow(row, "Event max fast", LevelValue(0, e.maxFast), "dB");
    NumberRow(row, "Event max slow", LevelValue(0, e.maxSlow), "dB");
    NumberRow(row, "Event max impulse", LevelValue(0, e.maxImpulse), "dB");
    {
        const std::string digits = FormatBcdDigits(e.maxTime, 3);
        TextRow(row, "Event max time (main TC)", digits, FormatBcdDateTime(e.maxTime, 3));
    }
    NumberRow(row, "Event SEL", LevelValue(0, e.sel), "dB");
}

// Versions below 0x3200 are handed to WriteLevelData before a header is written. Later ones hold
// an FFT block followed by one record per spectral line, which becomes a table of six columns.
void Vex407ConvertXl::WritePureToneData()
{
    SelectData();
    m_WorkBook.SetNumberFormat("0.0");
    if (!Vex407VersionAtLeast(m_Version, 0x3200)) {
        WriteLevelData();
        return;
    }
    WriteFileHeader(m_DataRow, m_SetupRow);
    SelectData();
    if (m_DataKind != 2)
        return;
    if (!ReadVex407FftBlock(m_File, m_Fft)) {
        ShowTr407Error(tr407error::ReadFailed, true);
        return;
    }
    int &row = m_DataRow;
    m_WorkBook.SetCellNumber(row, 1, m_Fft.averageCount);
    m_WorkBook.SetCellText(row, 2, "Actual # FFT averaging");
    ++row;

    // The instrument counts the line bytes in 16 bits, so the count wraps at 4096 lines.
    const int lines = m_Fft.lineCount % 4096;
    // A count of 5000 leaves 904 lines after the wrap, and exactly 4096 leaves 0. In that case the
    // sheet ends after the averaging count, without a heading row.
    if (lines == 0)
        return;
    int column = 1;
    // The headings must keep the order of the cells written below: the two frequencies, then kt,
    // lt, lta and kt2. The second "KT" belongs to kt2.
    for (const char *heading : {"Frequency", "deltaFreq", "KT", "LT", "LTA", "KT"})
        m_WorkBook.SetCellText(row, column++, heading);
    ++row;
    for (int i = 0; i < lines; ++i) {
        if (!ReadVex407FftHeader(m_File, m_FftLine)) {
            ShowTr407Error(tr407error::ReadFailed, true);
            break;
        }
        const Vex407FftHeader &f = m_FftLine;
        m_WorkBook.SetCellNumber(row, 1, InstrumentFloat(f.frequency));
        m_WorkBook.SetCellNumber(row, 2, InstrumentFloat(f.deltaFrequency));
        // Columns 1 and 2 are taken by the frequencies, so the level words start again at 3 for
        // each line.
        column = 3;
        for (uint16_t word : {f.kt, f.lt, f.lta, f.kt2}) {
            const double value = LevelValue(3, word);
            m_WorkBook.SetCellNumber(row, column++, value);
        }
        ++row;
    }
}

// Everything here goes to the setup sheet, and no data sheet is filled. The percentile names come
// from m_Setup, not from the print block, so the setup must have been read before.
void Vex407ConvertXl::WritePrintSetup()
{
    using namespace vex407names;
    SelectSetup();
    WriteFileHeader(m_DataRow, m_SetupRow);
    m_WorkBook.SetNumberFormat("0");
    if (!ReadVex407PrintSetup(m_File, m_Print)) {
        ShowTr407Error(tr407error::ReadFailed, true);
        return;
    }
    const Vex407PrintSetup &p = m_Print;
    int &row = m_SetupRow;

    NumberRow(row, "Print form feed on/off", p.formFeed, Vex407Name(kOnOff, p.formFeed));
    NumberRow(row, "Graphical print direction", p.direction, Vex407Name(kPrintDirection, p.direction));
    TextRow(row, "Numerical print setup for LEVEL, EVENT, AUTO and BAND mode");
    for (int item = 0; item < 26; ++item) {
        const uint8_t state = p.levelItems[item];
        m_WorkBook.SetCellText(row, 1, Vex407Name(kLoggingState, state));
        // The 26 items are 18 fixed ones and the 8 percentiles of the setup: item 18 takes
        // percentiles[0] and item 25 takes percentiles[7]. A percentile puts its name in column 2,
        // which moves the state number to column 3.
        if (item < 18) {
            m_WorkBook.SetCellNumber(row, 2, state);
        } else {
            m_WorkBook.SetCellText(row, 2, Vex407PercentileName(m_Setup.percentiles[item - 18], m_Version));
            m_WorkBook.SetCellNumber(row, 3, state);
        }
        ++row;
    }
    TextRow(row, "Numerical print setup for FREQUENCY mode");
    for (int i = 0; i < 5; ++i)
        NumberRow(row, kFreqScanPrintItem[i], p.freqItems[i], Vex407Name(kOnOff, p.freqItems[i]));
    TextRow(row, "Numerical print setup for REVERBERATION mode");
    for (int i = 0; i < 5; ++i)
        NumberRow(row, kReverbPrintItem[i], p.rtItems[i], Vex407Name(kOnOff, p.rtItems[i]));
    TextRow(row, "Numerical print setup for TIME mode");
    NumberRow(row, "Setup", p.timeSetup, Vex407Name(kOnOff, p.timeSetup));
    NumberRow(row, "Result table", p.timeTable, Vex407Name(kOnOff, p.timeTable));
    NumberRow(row, "First period", p.firstPeriod);
    NumberRow(row, "Last period", p.lastPeriod);
    // Below version 0x2700 these two rows are left out, so the row numbers of what follows depend
    // on the version.
    if (Vex407VersionAtLeast(m_Version, 0x2700)) {
        NumberRow(row, "Markers", p.markers, Vex407Name(kOnOff, p.markers));
        NumberRow(row, "Integration areas", p.areas, Vex407Name(kOnOff, p.areas));
    }
    TextRow(row, "Graphical print dB-axis setup");
    m_WorkBook.SetNumberFormat("0.0");
    NumberRow(row, "Top scale", p.dbTop, "dB");
    NumberRow(row, "Range", p.dbRange, "dB");
    // Graduations are stored in tenths, so 25 is shown as 2.5 dB/cm, while the top and the range
    // of this axis are whole dB. On the reverberation time axis below, all three values are in
    // tenths.
    NumberRow(row, "Graduation", p.dbGraduation * 0.1, "dB/cm");
    TextRow(row, "Graphical print - axis setup");
    NumberRow(row, "Top scale", p.percentTop, "%");
    NumberRow(row, "Range", p.percentRange, "%");
    NumberRow(row, "Graduation", p.percentGraduation * 0.1, "/cm");
    TextRow(row, "Graphical print reverberation time-axis setup");
    NumberRow(row, "Top scale", p.rtTop * 0.1, "s");
    NumberRow(row, "Range", p.rtRange * 0.1, "s");
    NumberRow(row, "Graduation", p.rtGraduation * 0.1, "s/cm");
    TextRow(row, "Graphical print freqency-axis setup");
    // The frequency fields are codes, not hertz. The number cell shows the code and the name
    // beside it tells which frequency it stands for.
    NumberRow(row, "Lower frequency", p.lowerFrequency, Vex407Name(kFrequency, p.lowerFrequency));
    NumberRow(row, "Upper frequency", p.upperFrequency, Vex407Name(kFrequency, p.upperFrequency));
    NumberRow(row, "Length of 1/1 octave", p.octaveLength, "mm");
    TextRow(row, "Graphical print period-axis setup");
    NumberRow(row, "Start period", p.startPeriod);
    NumberRow(row, "End period", p.endPeriod);
    NumberRow(row, "Periods/cm", p.periodsPerCm);
}

} // namespace convert
