/*
 * Reads the leading blocks of a raw measurement file and fills the workbook's "Data" and "Setup"
 * sheets from them. ConvertOpenFile takes mode, data kind and family from the first block, then
 * loads the setup block into m_Setup, and Dispatch picks the writer for the mode. WriteFileHeader
 * and FormatLevel both depend on m_Setup, so they are meaningful only after that load. The row
 * counters go by reference, which lets a writer carry on below the common rows.
 */
#include "convert/vex407/vex407convertxl.h"

#include "convert/showtr407error.h"
#include "platform/rawvbf/vex407names.h"
#include "platform/rawvbf/vex407words.h"

#include <cstdio>

namespace convert {

using namespace rawvbf;

Vex407ConvertXl::Vex407ConvertXl(const ConversionRequest &request) : RawSheetConverter(request) {}

Vex407ConvertXl::~Vex407ConvertXl() = default;

std::string Vex407ConvertXl::Convert(const std::string &folder, const std::string &fileName, int kind)
{
    // Kept in a named variable because the converter needs the request to outlive it.
    const ConversionRequest request = RawFileRequest(folder, fileName, kind);
    return Vex407ConvertXl(request).ConvertRawFile();
}

void Vex407ConvertXl::ConvertOpenFile()
{
    // Fields of a header cut short read as zeros, never as leftovers of an earlier file.
    uint8_t header[kRawBlockSize] = {};
    const std::size_t got = std::fread(header, 1, sizeof header, m_File);
    // Only a read that yields nothing stops here. A file of 5 bytes goes on with zeros in its
    // family bytes, and family 0 is accepted below.
    if (got == 0) {
        ShowTr407Error(tr407error::ReadFailed, true);
        return;
    }
    // Two-byte fields are stored low byte first: 0x34 0x12 reads as 0x1234.
    m_BlockCount = header[0] | header[1] << 8;
    m_Mode = header[2];
    m_DataKind = header[3];
    m_Version = static_cast<uint16_t>(header[4] | header[5] << 8);
    const unsigned family = header[6] | header[7] << 8;
    // Another family's file ends here with a warning, before its setup block is read by this
    // family's layout.
    if (family != kVex407FamilyTag && family != 0) {
        ShowTr407Error(tr407error::ForeignFamily, false, std::to_string(family));
        return;
    }
    const bool setupRead = ReadVex407SetupBlock(m_File, m_Setup);
    if (!setupRead)
        ShowTr407Error(tr407error::ReadFailed, true);
    // The setup block's version replaces the one from the first block; the percentile rows are
    // decoded by it.
    m_Version = m_Setup.version;
    // Mode 0 or a failed setup read writes no rows.
    if (m_Mode != 0 && setupRead)
        Dispatch();
}

// Called only with a setup block that was read, so the writers may use m_Setup and m_Version.
void Vex407ConvertXl::Dispatch()
{
    switch (m_Mode) {
    case vex407mode::Level:
        WriteLevelData();
        break;
    case vex407mode::FreqScan:
        WriteFreqScanData();
        break;
    case vex407mode::Reverb:
        WriteReverbData();
        break;
    case vex407mode::Time:
        WriteTimeData();
        break;
    case vex407mode::Sequence:
        WriteSequenceTable();
        break;
    case vex407mode::Event:
        WriteEventData();
        break;
    case vex407mode::PureTone:
        WritePureToneData();
        break;
    case vex407mode::BandNarrow:
        WriteBandNarrowData();
        break;
    case vex407mode::Print:
        WritePrintSetup();
        break;
    default: // calibration files and modes this program does not know hold nothing to show
        break;
    }
}

void Vex407ConvertXl::FormatLevel(std::string &out, int kind, uint16_t word)
{
    m_WorkBook.SetNumberFormat("0.0");
    // Stays "-" when no branch below applies, which includes a kind outside 0 to 3.
    char text[32] = "-";
    // Tested ahead of the range check, so with kind 2 a no-value word shows "-" and not "OR".
    const bool noValue = IsVex407SpecialLevel(word);
    if (kind == 0 || ((kind == 1 || kind == 3) && !noValue))
        std::snprintf(text, sizeof text, " %5.1f", Vex407LevelWordToDb(word));
    else if (kind == 2 && !noValue) {
        if (IsVex407OverRange(word, m_Setup.fullscale))
            std::snprintf(text, sizeof text, "OR");
        else
            std::snprintf(text, sizeof text, " %5.1f", Vex407LevelWordToDb(word));
    }
    char padded[48];
    // Right-aligned to 12 characters: "-" gets 11 spaces in front, and 94.0 gets 8.
    std::snprintf(padded, sizeof padded, "%12s", text);
    out = padded;
}

void Vex407ConvertXl::WriteFileHeader(int &dataRow, int &setupRow)
{
    using namespace vex407names;
    const Vex407SetupBlock &s = m_Setup;

    SelectSetup();
    m_WorkBook.SetNumberFormat("0");
    char summary[96];
    // The temporary strings live until snprintf returns, so their c_str() pointers stay valid; a
    // summary over 95 characters is cut.
    std::snprintf(summary, sizeof summary, "%.6s %4s %s %s", FixedText(s.directoryName, 6).c_str(),
                  FormatBcdDateTime(s.fileNumber, 2).c_str(), Vex407Name(kModeShort, m_Mode),
                  Vex407Name(kDataKind, m_DataKind));
    const std::string started = FormatBcdDateTime(s.startDateTime, 6);
    m_WorkBook.SetCellText(setupRow, 1, summary);
    m_WorkBook.SetCellText(setupRow, 2, started);
    ++setupRow;

    SelectData();
    // Data kinds 0 and 1 get the notice in place of the summary; either way the data sheet uses
    // one row.
    if (m_DataKind > 1) {
        m_WorkBook.SetCellText(dataRow, 1, summary);
        m_WorkBook.SetCellText(dataRow, 2, started);
    } else {
        m_WorkBook.SetCellText(dataRow, 1, "No measurement data");
    }
    ++dataRow;

    SelectSetup();
    TextRow(setupRow, "Directory name", FixedText(s.directoryName, 6));
    TextRow(setupRow, "File number", FormatBcdDigits(s.fileNumber, 2));
    NumberRow(setupRow, "Measurement mode", m_Mode, Vex407Name(kModeShort, m_Mode));
    NumberRow(setupRow, "Data type", m_DataKind, Vex407Name(kDataKind, m_DataKind));
    {
        // Dates and clocks go out twice in a row, as bare digits and as formatted text.
        const std::string digits = FormatBcdDigits(s.startDateTime, 6);
        TextRow(setupRow, "Measurement date", digits, FormatBcdDateTime(s.startDateTime, 6));
    }

    // Sequence and print files skip the level, frequency and trigger rows.
    if (m_Mode != vex407mode::Sequence && m_Mode != vex407mode::Print) {
        {
            const std::string digits = FormatBcdDigits(s.endDateTime, 6);
            TextRow(setupRow, "Measurement end date", digits, FormatBcdDateTime(s.endDateTime, 6));
        }
        m_WorkBook.SetNumberFormat("0.0");
        NumberRow(setupRow, "Average counter", s.averageCounter);
        // The setup block holds full scale relative to 90 dB: a stored 40 is shown as 130.
        NumberRow(setupRow, "Fullscale", s.fullscale + 90, "dB");
        NumberRow(setupRow, "Gain", s.gain, "dB");
        NumberRow(setupRow, "Sense", LevelValue(0, s.senseLevel), "dB");
        NumberRow(setupRow, "Bandwidth/Network", s.bandwidth, Vex407Name(kBandwidth, s.bandwidth));
        // Bandwidth codes 2 to 7 have no frequency to show. Otherwise narrow-band mode shows its
        // own value in Hz, and the remaining modes show a code with its name.
        if (s.bandwidth >= 2 && s.bandwidth <= 7)
            TextRow(setupRow, "Frequency not valid");
        else if (m_Mode == vex407mode::BandNarrow)
            NumberRow(setupRow, "Free selectable freq.", InstrumentFloat(s.freeFrequency), "Hz");
        else
            NumberRow(setupRow, "Frequency", s.frequency, Vex407Name(kFrequency, s.frequency));

        m_WorkBook.SetNumberFormat("0");
        NumberRow(setupRow, "Trigger condition", s.trigger, Vex407Name(kTrigger, s.trigger));
        // The trigger code above is a whole number; the levels below need one decimal again.
        m_WorkBook.SetNumberFormat("0.0");
        // Each branch writes one row, so the rows that follow keep their place whatever the
        // trigger.
        switch (s.trigger) {
        case 1: {
            const std::string digits = FormatBcdDigits(s.triggerClock, 3);
            TextRow(setupRow, "Trigger clock", digits, FormatBcdDateTime(s.triggerClock, 3));
            break;
        }
        case 2:
            NumberRow(setupRow, "Trigger up level", LevelValue(0, s.triggerUpLevel), "dB");
            break;
        case 3:
            NumberRow(setupRow, "Trigger down level", LevelValue(0, s.triggerDownLevel), "dB");
            break;
        case 5: {
            const std::string digits = FormatBcdDigits(s.triggerEndClock, 3);
            TextRow(setupRow, "Trigger end clock", digits, FormatBcdDateTime(s.triggerEndClock, 3));
            break;
        }
        default:
            TextRow(setupRow, "No trigger parameter");
            break;
        }
    }

    switch (m_Mode) {
    case vex407mode::Level:
    case vex407mode::Event:
    case vex407mode::BandNarrow: {
        NumberRow(setupRow, "Main time constant", s.mainTimeConstant,
                  Vex407Name(kTimeConstant, s.mainTimeConstant));
        {
            const std::string digits = FormatBcdDigits(s.measurementTimeSetting, 3);
            TextRow(setupRow, "Measurement time setting", digits,
                    FormatBcdDateTime(s.measurementTimeSetting, 3));
        }
        {
            const std::string digits = FormatBcdDigits(s.measurementTime, 3);
            TextRow(setupRow, "Measurement time", digits, FormatBcdDateTime(s.measurementTime, 3));
        }
        for (int k = 0; k < 8; ++k) {
            char label[32];
            std::snprintf(label, sizeof label, "Percentile %1d", k + 1);
            // The helper returns tenths of a percent, decoded by file version: 505 is written as
            // 50.5.
            NumberRow(setupRow, label, Vex407PercentileTenths(s.percentiles[k], m_Version) * 0.1, "%");
        }
        if (m_Mode == vex407mode::Event) {
            const double threshold = LevelValue(0, s.eventThreshold);
            // For a special threshold word the number is still written, but the unit cell says
            // "External signal".
            NumberRow(setupRow, "Event threshold level", threshold,
                      IsVex407SpecialLevel(s.eventThreshold) ? "External signal" : "dB");
            NumberRow(setupRow, "Event start delay", s.eventStartDelay, "s");
            NumberRow(setupRow, "Event end delay", s.eventEndDelay, "s");
        }
        break;
    }
    case vex407mode::FreqScan:
    case vex407mode::Time:
        NumberRow(setupRow, "Main time constant", s.mainTimeConstant,
                  Vex407Name(kTimeConstant, s.mainTimeConstant));
        break;
    case vex407mode::PureTone:
        NumberRow(setupRow, "FFT average count", s.fftAverageCount);
        break;
    // Reverb, sequence and print files add no rows of their own here.
    default:
        break;
    }
    SelectSetup();
}

} // namespace convert
