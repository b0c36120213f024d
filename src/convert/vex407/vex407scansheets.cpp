// Frequency-scan, reverberation and sequence sheets of the Vex407 converter.

#include "convert/showtr407error.h"
#include "convert/vex407/vex407convertxl.h"
#include "platform/rawvbf/vex407names.h"
#include "platform/rawvbf/vex407words.h"

#include <cstring>

namespace convert {

using namespace rawvbf;

namespace {

// The band name of a scan bandwidth code; 255 marks a scan without one.
const char *ScanBandwidthName(uint8_t code)
{
    // The code 255 is caught before the lookup because it is a marker, not an index into the
    // bandwidth names.
    return code == 255 ? "Undefined" : Vex407Name(vex407names::kBandwidth, code);
}

} // namespace

// The scan block holds both the settings, listed on the setup sheet for any data kind, and the
// values that shape the data table. The band records follow it in the file and are read one by
// one, so they must be taken in order and none may be left unread.
void Vex407ConvertXl::WriteFreqScanData()
{
    using namespace vex407names;
    SelectSetup();
    m_WorkBook.SetNumberFormat("0.0");
    WriteFileHeader(m_DataRow, m_SetupRow);
    if (!ReadVex407FreqScanBlock(m_File, m_FreqScan)) {
        ShowTr407Error(tr407error::ReadFailed, true);
        return;
    }
    const Vex407FreqScanBlock &f = m_FreqScan;
    int &setupRow = m_SetupRow;
    NumberRow(setupRow, "Scan start frequency", f.scanStart, Vex407Name(kFrequency, f.scanStart));
    NumberRow(setupRow, "Scan end frequency", f.scanEnd, Vex407Name(kFrequency, f.scanEnd));
    NumberRow(setupRow, "Freq meas. type", f.measurementType, Vex407Name(kFrequency, f.measurementType));
    NumberRow(setupRow, "Freq pre-weighting", f.preWeighting, Vex407Name(kPreWeighting, f.preWeighting));
    {
        const std::string digits = FormatBcdDigits(f.measurementTimeSetting, 3);
        TextRow(setupRow, "Freq meas. time setting", digits, FormatBcdDateTime(f.measurementTimeSetting, 3));
    }
    NumberRow(setupRow, "Noise status", f.noiseStatus, Vex407Name(kNoiseStatus, f.noiseStatus));
    NumberRow(setupRow, "Noise gain", f.noiseGain, "dB");
    NumberRow(setupRow, "Noise sequence", f.noiseSequence, Vex407Name(kNoiseSequence, f.noiseSequence));
    NumberRow(setupRow, "Noise type", f.noiseType, Vex407Name(kNoiseType, f.noiseType));
    NumberRow(setupRow, "Noise centre frequency", f.noiseCentre, Vex407Name(kFrequency, f.noiseCentre));
    NumberRow(setupRow, "Scan bandwidth", f.scanBandwidth, ScanBandwidthName(f.scanBandwidth));
    NumberRow(setupRow, "Lower table frequency", f.lowerTable, Vex407Name(kFrequency, f.lowerTable));
    NumberRow(setupRow, "Upper table frequency", f.upperTable, Vex407Name(kFrequency, f.upperTable));
    NumberRow(setupRow, "Freq. distribution on/off", f.distribution, Vex407Name(kOnOff, f.distribution));
    // The setting is in tenths of a per cent, so a stored 100 is shown as 10.0 %.
    NumberRow(setupRow, "Freq. percentile", f.percentile * 0.1, "%");
    if (m_DataKind != 2)
        return;

    // The fourth column holds the minimum, or the frequency percentile's level when the
    // distribution is on (its setting is stored in 0.1 % whatever the version).
    std::string fourth = "Min";
    if (f.distribution != 0) {
        char title[32];
        // The width of 4 pads short numbers: a setting of 995 gives "L99.5" and one of 50 gives "L
        // 5.0".
        std::snprintf(title, sizeof title, "L%4.1f", f.percentile * 0.1);
        fourth = title;
    }
    SelectData();
    int &row = m_DataRow;
    int column = 1;
    // The vector of strings is needed because the fourth heading is built at run time. Its order
    // must match columns 1 to 6 as they are filled in the band loop.
    for (const std::string &heading : {std::string("Frequency"), std::string("OVL"), std::string("Leq"),
                                       fourth, std::string("Max"), std::string("Count")})
        m_WorkBook.SetCellText(row, column++, heading);
    ++row;

    // The bands run from 0 to 50 in a plain file, to 56 with the KB option and to 57 with the
    // PeakW option. The later test overrides the earlier one, so PeakW gives 58 whether or not KB
    // is set.
    int bands = 51;
    if (Vex407VersionAtLeast(m_Version, 0x2700) && (m_Setup.options & kVex407OptionKb))
        bands = 57;
    if (Vex407VersionAtLeast(m_Version, 0x3000) && (m_Setup.options & kVex407OptionPeakW))
        bands = 58;
    for (int band = 0; band < bands; ++band) {
        // Reached only with 57 or 58 bands. The extra record is read to move the file on, and band
        // jumps to 52 so that the next record gets its proper frequency name. Without the read,
        // band 52 would show the values of the extra record.
        if (band == 51) {
            // A record that belongs to no band sits before the KB bands.
            ReadVex407FreqValues(m_File, m_FreqValues);
            band = 52;
        }
        if (!ReadVex407FreqValues(m_File, m_FreqValues)) {
            ShowTr407Error(tr407error::ReadFailed, true);
            break;
        }
        const Vex407BandRecord &r = m_FreqValues;
        // A band with no measurements gets no row and leaves no gap, because row is advanced only
        // at the end of the loop. Its record has been read already, so the following bands stay in
        // step with the file.
        if (r.count == 0)
            continue;
        // The top bit of the first word is the overload flag, except in a special level code,
        // where that bit belongs to the code and must not count as an overload.
        const int overload = (r.words[0] & 0x8000) && !IsVex407SpecialLevel(r.words[0]) ? 1 : 0;
        m_WorkBook.SetNumberFormat("0.0");
        // The band index also serves as the code in the frequency names, which is why the jump
        // over 51 matters for the labels too.
        m_WorkBook.SetCellText(row, 1, Vex407Name(kFrequency, band));
        m_WorkBook.SetCellNumber(row, 2, overload);
        // The three words fill columns 3 to 5: the Leq, then the minimum or the percentile level,
        // then the maximum.
        for (int w = 0; w < 3; ++w) {
            const double value = LevelValue(3, r.words[w]);
            m_WorkBook.SetCellNumber(row, 3 + w, value);
        }
        m_WorkBook.SetCellNumber(row, 6, r.count);
        ++row;
    }
}

// Follows the same plan as WriteFreqScanData, but with its own setup block, a different number of
// bands and a pair of cells, status and value, for each of the three decay times.
void Vex407ConvertXl::WriteReverbData()
{
    using namespace vex407names;
    SelectSetup();
    m_WorkBook.SetNumberFormat("0.0");
    WriteFileHeader(m_DataRow, m_SetupRow);
    if (!ReadVex407ScanSetup(m_File, m_ScanSetup)) {
        ShowTr407Error(tr407error::ReadFailed, true);
        return;
    }
    const Vex407ScanSetup &s = m_ScanSetup;
    int &setupRow = m_SetupRow;
    NumberRow(setupRow, "Scan start frequency", s.scanStart, Vex407Name(kFrequency, s.scanStart));
    NumberRow(setupRow, "Scan end frequency", s.scanEnd, Vex407Name(kFrequency, s.scanEnd));
    NumberRow(setupRow, "Scan on/off", s.scan, Vex407Name(kOnOff, s.scan));
    NumberRow(setupRow, "Exitation type", s.excitation, Vex407Name(kExcitation, s.excitation));
    NumberRow(setupRow, "Noise exitation time", s.noiseExcitationTime, "s");
    NumberRow(setupRow, "Background noise limit", s.backgroundNoiseLimit, "dB");
    NumberRow(setupRow, "Rev. period time", s.periodTime, Vex407Name(kPeriodTime, s.periodTime));
    NumberRow(setupRow, "Noise status", s.noiseStatus, Vex407Name(kNoiseStatus, s.noiseStatus));
    NumberRow(setupRow, "Noise gain", s.noiseGain, "dB");
    NumberRow(setupRow, "Noise sequence", s.noiseSequence, Vex407Name(kNoiseSequence, s.noiseSequence));
    NumberRow(setupRow, "Noise type", s.noiseType, Vex407Name(kNoiseType, s.noiseType));
    NumberRow(setupRow, "Noise centre frequency", s.noiseCentre, Vex407Name(kFrequency, s.noiseCentre));
    NumberRow(setupRow, "Scan bandwidth", s.scanBandwidth, ScanBandwidthName(s.scanBandwidth));
    NumberRow(setupRow, "Lower table frequency", s.lowerTable, Vex407Name(kFrequency, s.lowerTable));
    NumberRow(setupRow, "Upper table frequency", s.upperTable, Vex407Name(kFrequency, s.upperTable));
    if (m_DataKind != 2)
        return;

    SelectData();
    int &row = m_DataRow;
    int column = 1;
    // Each "S" heads the status of the value to its right, so a record of three words takes six
    // columns between OVL and Count.
    for (const char *heading : {"Frequency", "OVL", "S", "T20", "S", "T30", "S", "EDT", "Count"})
        m_WorkBook.SetCellText(row, column++, heading);
    ++row;

    // A plain file holds bands 0 to 48. With the KB option the loop goes on to band 56.
    int bands = 49;
    if (Vex407VersionAtLeast(m_Version, 0x2700) && (m_Setup.options & kVex407OptionKb))
        bands = 57;
    for (int band = 0; band < bands; ++band) {
        // The records at positions 49, 50 and 51 are read and dropped, and band then continues at
        // 52. Reading fewer than three would shift the KB bands against their names.
        if (band == 49) {
            // Three records that belong to no band sit before the KB bands.
            for (int i = 0; i < 3; ++i)
                ReadVex407FreqValues(m_File, m_ReverbValues);
            band = 52;
        }
        if (!ReadVex407FreqValues(m_File, m_ReverbValues)) {
            ShowTr407Error(tr407error::ReadFailed, true);
            break;
        }
        const Vex407BandRecord &r = m_ReverbValues;
        // Empty bands are left out here as well, after their record has been consumed.
        if (r.count == 0)
            continue;
        // The column lives in a member, so it has to be set back for every row. It then runs
        // through 1 and 2 for the band and the flag, 3 to 8 for the three pairs and 9 for the
        // count.
        m_Column = 1;
        m_WorkBook.SetNumberFormat("0.0");
        m_WorkBook.SetCellText(row, m_Column++, Vex407Name(kFrequency, band));
        // The word 0xFFFF has its top bit set but is not an overload, so it is excluded by name.
        m_WorkBook.SetCellNumber(row, m_Column++, (r.words[0] & 0x8000) && r.words[0] != 0xFFFF ? 1 : 0);
        for (int w = 0; w < 3; ++w) {
            m_WorkBook.SetNumberFormat("0.0");
            m_WorkBook.SetCellNumber(row, m_Column++, LevelWordStatus(r.words[w]));
            // The times need two decimals while the status beside them keeps one, so the format
            // changes twice in each turn.
            m_WorkBook.SetNumberFormat("0.00");
            m_WorkBook.SetCellNumber(row, m_Column++, LevelWordValue(r.words[w]));
        }
        m_WorkBook.SetNumberFormat("0.0");
        m_WorkBook.SetNumberFormat("0");
        m_WorkBook.SetCellNumber(row, m_Column++, r.count);
        ++row;
    }
}

// Lists the ten entries of the sequence table on the setup sheet, one group of rows per entry. The
// data sheet gets no table.
void Vex407ConvertXl::WriteSequenceTable()
{
    using namespace vex407names;
    SelectSetup();
    m_WorkBook.SetNumberFormat("0.0");
    WriteFileHeader(m_DataRow, m_SetupRow);
    // The ten entries are read in one call before the first is shown, so a failed read leaves the
    // sheet with its header alone.
    if (!ReadVex407TableEntries(m_File, m_TableEntries, 10)) {
        ShowTr407Error(tr407error::ReadFailed, true);
        return;
    }
    int &row = m_SetupRow;
    for (int i = 0; i < 10; ++i) {
        const Vex407TableEntry &e = m_TableEntries[i];
        TextRow(row, "TABLE ENTRY:", kTableEntryLetter[i]);
        // An entry whose measurement file number is zero in both bytes is unused. It keeps its
        // letter and a note, so the following entries still appear under their own letters.
        if (e.measurementFile[0] == 0 && e.measurementFile[1] == 0) {
            TextRow(row, "Entry is not active");
            continue;
        }
        TextRow(row, "Meas file number", FormatBcdDigits(e.measurementFile, 2));
        TextRow(row, "Print file number", FormatBcdDigits(e.printFile, 2));
        {
            const std::string digits = FormatBcdDigits(e.startTime, 2);
            TextRow(row, "Start time", digits, FormatBcdDateTime(e.startTime, 2));
        }
        {
            const std::string digits = FormatBcdDigits(e.restartPeriod, 3);
            TextRow(row, "Restart period", digits, FormatBcdDateTime(e.restartPeriod, 3));
        }
        // The name may fill its six bytes with no terminating zero. The limit given to strnlen
        // keeps the string inside the field, and a shorter name ends at its zero.
        TextRow(row, "Directory name", "[" + std::string(e.directoryName, strnlen(e.directoryName, 6)) + "]");
        TextRow(row, "Store file number", "[" + std::string(FormatBcdDigits(e.storeFile, 2)) + "]");
    }
}

} // namespace convert
