/*
 * Turns a Vex412 raw file into a setup sheet and a data sheet. ConvertOpenFile checks the file
 * header and the family tag, loads the setup block into m_Setup and passes control to the writer
 * of the measurement mode. WriteFileHeader lists the settings and calls WriteLoggedParameters,
 * which can also produce the column headings of the data sheet. Both, like the over-range test in
 * FormatLevel, depend on m_Setup, so the setup block has to be read first. The row counters and
 * the column are members shared by the methods, and each method continues where the last one
 * stopped.
 */
#include "convert/vex412/vex412convertxl.h"

#include "convert/showtr407error.h"
#include "platform/rawvbf/vex407names.h"

#include <cstdio>

namespace convert {

using namespace rawvbf;

// The index is (3 * network + weighting) * 8 + slot, with network 0 for A and 1 for C. Index 34,
// for example, is group 4, slot 2: "C SMax". The blank names in slots 6 and 7 keep the groups
// eight apart and must stay.
const std::array<const char *, 48> g_LoggedParameterNames = {
    "A FSPL", "A  Leq", "A FMax", "A FMin", "A  SEL", "A Peak", "A     ", "A     ", // A Fast
    "A SSPL", "A  Leq", "A SMax", "A SMin", "A  SEL", "A Peak", "A     ", "A     ", // A Slow
    "A ISPL", "A ILeq", "A IMax", "A IMin", "A ISEL", "A Peak", "A     ", "A     ", // A Impulse
    "C FSPL", "C  Leq", "C FMax", "C FMin", "C  SEL", "C Peak", "C     ", "C     ", // C Fast
    "C SSPL", "C  Leq", "C SMax", "C SMin", "C  SEL", "C Peak", "C     ", "C     ", // C Slow
    "C ISPL", "C ILeq", "C IMax", "C IMin", "C ISEL", "C Peak", "C     ", "C     ", // C Impulse
};

namespace {

// The code tables of the setup listing; every lookup goes through Vex407Name, which answers a
// code from a corrupt file with "?" instead of reading past a table.
constexpr std::array<const char *, 4> kModeShort = {"    ", "LEV ", "POW ", "KOM "};
constexpr std::array<const char *, 8> kDataKind = {"EMPTY ", "SETUP ", "DATA  ", "TDATA ",
                                                   "PSETUP", "PDATA ", "KSETUP", "KDATA "};
constexpr std::array<const char *, 3> kNetworks = {"A & C  ", "C & A  ", "A & C-A"};
constexpr std::array<const char *, 3> kTimeConstant = {"FAST", "SLOW", "IMP."};
constexpr std::array<const char *, 4> kAutoStore = {"Manual   ", "Automatic", "Repeat   ", "Synchro  "};
constexpr std::array<const char *, 2> kPolarization = {"0V  ", "200V"};
// Codes 0 to 2 are hemispheres and 3 to 5 parallelepipeds. WriteFileHeader relies on this split
// when it chooses between the radius and the box dimensions.
constexpr std::array<const char *, 6> kSurfaceType = {"Hemisphere (floor)     ", "Hemisphere (wall)      ",
                                                      "Hemisphere (corner)    ", "Parallelepiped (floor) ",
                                                      "Parallelepiped (wall)  ", "Parallelepiped (corner)"};

/// The no-value and over-range texts of FormatLevel; both read back as 0.0.
constexpr const char *kNoValueText = "\"-\"";
constexpr const char *kOverRangeText = "\"OR\"";

/// Logged-parameter indexes the instrument offers when it selects them per time weighting: the
/// Slow groups offer only SPL, Max and Min, the Impulse groups all but Peak.
bool IsPerWeightingParameter(int index)
{
    const int slot = index % 8;
    // Dividing by 8 gives the group, and the remainder by 3 drops the network, so A and C follow
    // the same rule. Index 34 is group 4, which is Slow, and slot 2, so it is offered.
    switch (index / 8 % 3) {
    case 0: // Fast
        return slot <= 5;
    case 1: // Slow
        return slot == 0 || slot == 2 || slot == 3;
    default: // Impulse
        return slot <= 4;
    }
}

const char *LoggedParameterName(int index)
{
    return Vex407Name(g_LoggedParameterNames, index);
}

/// "%#06x" of a 16-bit field read as a signed number.
std::string HexField(uint16_t value)
{
    char text[24];
    // The sign is extended to 32 bits before printing: 0x0012 gives "0x0012", but 0x8001 gives
    // "0xffff8001". Zero gives "000000", as printf adds no prefix to it. The buffer has room for
    // the longer form.
    std::snprintf(text, sizeof text, "%#06x", static_cast<int>(static_cast<int16_t>(value)));
    return text;
}

/// The numbers (1 to 16) of the set bits, lowest first, joined by ",".
std::string SetBitNumbers(uint16_t bits)
{
    // The value 0x0005 gives "1,3", and a value with no bits set gives an empty string.
    std::string text;
    for (int bit = 0; bit < 16; ++bit) {
        if ((bits >> bit & 1) == 0)
            continue;
        if (!text.empty())
            text += ",";
        text += std::to_string(bit + 1);
    }
    return text;
}

} // namespace

Vex412ConvertXl::Vex412ConvertXl(const ConversionRequest &request) : RawSheetConverter(request) {}

Vex412ConvertXl::~Vex412ConvertXl() = default;

// Uses a temporary converter for the one file, so rows, columns and setup values cannot carry over
// from an earlier conversion.
std::string Vex412ConvertXl::Convert(const std::string &folder, const std::string &fileName, int kind)
{
    const ConversionRequest request = RawFileRequest(folder, fileName, kind);
    return Vex412ConvertXl(request).ConvertRawFile();
}

void Vex412ConvertXl::ConvertOpenFile()
{
    RawFileHeader header;
    if (!ReadRawFileHeader(m_File, header)) {
        ShowTr407Error(tr407error::ReadFailed, true);
        return;
    }
    m_BlockCount = static_cast<int16_t>(header.blockCount);
    m_Mode = header.mode;
    m_DataKind = header.dataKind;
    m_Version = header.version;
    // A file with no tag at all is reported under the Vex407 tag, while other foreign files are
    // reported under the tag they carry. Both end the conversion before anything is written.
    if (header.familyTag == 0) {
        ShowTr407Error(tr407error::ForeignFamily, false, std::to_string(kVex407FamilyTag));
        return;
    }
    if (header.familyTag != kVex412FamilyTag) {
        ShowTr407Error(tr407error::ForeignFamily, false, std::to_string(header.familyTag));
        return;
    }

    // The setup block starts one raw block into the file. The read is tried only if the seek
    // succeeded, and either failure leaves setupRead false.
    const bool setupRead = std::fseek(m_File, static_cast<long>(kRawBlockSize), SEEK_SET) == 0 &&
                           ReadVex412SetupBlock(m_File, m_Setup);
    if (!setupRead)
        ShowTr407Error(tr407error::ReadFailed, true);
    // The version in the setup block replaces the one from the file header, and it is the one
    // WriteFileHeader prints.
    m_Version = m_Setup.version;
    if (m_Mode == vex412mode::None || !setupRead)
        return;
    switch (m_Mode) {
    case vex412mode::Level:
        WriteLevelData();
        break;
    case vex412mode::Power:
        WritePowerData();
        break;
    case vex412mode::Kommune:
        WriteKommuneData();
        break;
    default: // a mode this program does not know holds nothing to show
        break;
    }
}

// Turns a raw level word into text right-aligned to 12 characters; kind chooses the scale and the
// handling of special values. The text starts out as the no-value mark, so a kind that is not
// listed, or a zero level in kinds 1 to 3, keeps that mark.
void Vex412ConvertXl::FormatLevel(std::string &out, int kind, uint16_t word)
{
    m_WorkBook.SetNumberFormat("0.0");
    // Levels are signed, so the word is reinterpreted before it is widened. As an unsigned number,
    // a negative level would come out as a large positive one.
    const int w = static_cast<int16_t>(word);
    char text[32];
    std::snprintf(text, sizeof text, "%s", kNoValueText);
    switch (kind) {
    case 0:
        // There are 128 counts to the dB. Multiplying by 20 and dividing by 256 gives tenths of a
        // dB, the added 128 rounds to the nearest, and 1000 tenths are taken off as an offset. The
        // word 14080 gives 1100, then 100, and is shown as 10.0.
        std::snprintf(text, sizeof text, " %5.1f", ((((w * 20) + 128) >> 8) - 1000) * 0.1);
        break;
    case 1:
    case 3:
        if (!IsVex412LevelZero(word))
            std::snprintf(text, sizeof text, " %5.1f", Vex412LevelToDb(word));
        break;
    case 2:
        if (IsVex412LevelZero(word))
            break;
        // The limit is 8640 counts, or 67.5 dB, above the fullscale. With a fullscale of 100,
        // words above 21440 are shown as over-range. The zero test comes first, so a zero level
        // never reaches this comparison.
        if (w > m_Setup.fullscale * 128 + 8640)
            std::snprintf(text, sizeof text, "%s", kOverRangeText);
        else
            std::snprintf(text, sizeof text, " %5.1f", Vex412LevelToDb(word));
        break;
    case 5:
        // The same scale as kind 0 without the offset, for values that are differences: the word
        // 256 gives 20 tenths, shown as 2.0.
        std::snprintf(text, sizeof text, " %5.1f", (((w * 20) + 128) >> 8) * 0.1);
        break;
    default:
        break;
    }
    char padded[48];
    std::snprintf(padded, sizeof padded, "%12s", text);
    out = padded;
}

// Lists the setup block on the setup sheet, one row per setting. The reference row is m_SetupRow
// itself, so rows added by WriteLoggedParameters are counted here as well and the last lines
// follow below them.
void Vex412ConvertXl::WriteFileHeader()
{
    const Vex412SetupBlock &s = m_Setup;
    int &row = m_SetupRow;

    SelectSetup();
    // Each date text is a string of its own, so the summary shows the file number and the start.
    const std::string summary = FixedText(s.directoryName, 6) + " " + FormatBcdDateTime(s.fileNumber, 2) +
                                " " + Vex407Name(kModeShort, m_Mode) + " " +
                                Vex407Name(kDataKind, m_DataKind) + " " +
                                FormatBcdDateTime(s.startDateTime, 6);
    m_WorkBook.SetCellText(row++, 1, summary);
    // Data kinds above 1 also get the summary as the first line of the data sheet. The setup sheet
    // has to be selected again afterwards, or the settings would land among the data.
    if (m_DataKind > 1) {
        SelectData();
        m_WorkBook.SetCellText(m_DataRow++, 1, summary);
        SelectSetup();
    }

    TextRow(row, "Directory name", "[" + FixedText(s.directoryName, 6) + "]");
    m_WorkBook.SetNumberFormat("0");
    TextRow(row, "File number", "[" + FormatBcdDigits(s.fileNumber, 2) + "]");
    NumberRow(row, "Measurement mode", m_Mode, Vex407Name(kModeShort, m_Mode));
    NumberRow(row, "Data type", m_DataKind, Vex407Name(kDataKind, m_DataKind));
    TextRow(row, "Measurement date", FormatBcdDigits(s.startDateTime, 6),
            FormatBcdDateTime(s.startDateTime, 6));
    TextRow(row, "Measurement end date", FormatBcdDigits(s.endDateTime, 6),
            FormatBcdDateTime(s.endDateTime, 6));
    NumberRow(row, "Fullscale", s.fullscale, "dB");
    // One step is 10 dB and step 1 stands for no gain, so step 3 is shown as 20 dB.
    NumberRow(row, "Gain", 10 * s.gainStep - 10, "dB");
    NumberRow(row, "Networks", s.networks, Vex407Name(kNetworks, s.networks));
    NumberRow(row, "Main time constant", s.mainTimeConstant, Vex407Name(kTimeConstant, s.mainTimeConstant));
    TextRow(row, "Measurement time setting", FormatBcdDigits(s.measurementTimeSetting, 3),
            FormatBcdDateTime(s.measurementTimeSetting, 3));
    // The time is stored in 1/128 s. Adding 64 before the shift rounds to the nearest millisecond:
    // a stored 16 gives 16064 >> 7, which is 125 ms.
    NumberRow(row, "Short period time", static_cast<int16_t>((1000 * s.shortPeriodTime + 64) >> 7), "ms");
    TextRow(row, "Long period time", FormatBcdDigits(s.longPeriodTime, 3),
            FormatBcdDateTime(s.longPeriodTime, 3));
    NumberRow(row, "Period time select", s.periodTimeSelect, s.periodTimeSelect != 0 ? "< 1sec" : ">= 1 sec");
    // Settings come in tenths of a per cent (99.5 %), so they keep their decimal.
    m_WorkBook.SetNumberFormat("0.0");
    for (int k = 0; k < 8; ++k)
        NumberRow(row, "Percentile " + std::to_string(k + 1), s.percentiles[k] * 0.1, "%");
    m_WorkBook.SetNumberFormat("0");
    NumberRow(row, "Auto store", s.autoStore, Vex407Name(kAutoStore, s.autoStore));
    NumberRow(row, "Polarization voltage", s.polarization, Vex407Name(kPolarization, s.polarization));
    NumberRow(row, "Power mode: Surface type", s.surfaceType, Vex407Name(kSurfaceType, s.surfaceType));
    m_WorkBook.SetNumberFormat("0.0");
    // A hemisphere is described by its radius alone, while every other code gets the four box
    // dimensions. Lengths are stored in hundredths of a metre, so 150 is 1.5 m.
    if (s.surfaceType <= 2) {
        NumberRow(row, "Power mode: Surface radius", s.surfaceRadius * 0.01, "m");
    } else {
        NumberRow(row, "Power mode: Surface length", s.surfaceLength * 0.01, "m");
        NumberRow(row, "Power mode: Surface width", s.surfaceWidth * 0.01, "m");
        NumberRow(row, "Power mode: Surface height", s.surfaceHeight * 0.01, "m");
        NumberRow(row, "Power mode: Surface distance", s.surfaceDistance * 0.01, "m");
    }
    // A correction above the limit is still shown with its value. The warning is added to the unit
    // text.
    NumberRow(row, "Power mode: Environmental correction, K2", LevelValue(5, static_cast<uint16_t>(s.k2)),
              s.k2 > kVex412K2TooHigh ? "dB ** TOO HIGH **" : "dB");

    // The top bit of the first byte marks the whole day period as switched off. It is free for
    // this because the tens digit of a BCD hour does not reach 8.
    auto isOff = [&s](int p) { return (s.dayPeriods[p][0] & 0x80) != 0; };
    for (int p = 0; p < 6; ++p) {
        // Bytes 0 and 1 of a day period hold the start time, bytes 2 and 3 the end time. Both rows
        // are written for a period that is off too, so the listing keeps its length.
        TextRow(row, "Kommune mode: Day-time machine operating from",
                isOff(p) ? "OFF" : FormatBcdDigits(&s.dayPeriods[p][0], 2));
        TextRow(row, "Kommune mode: Day-time machine operating until",
                isOff(p) ? "OFF" : FormatBcdDigits(&s.dayPeriods[p][2], 2));
    }
    TextRow(row, "Kommune mode: Night-time machine operating from", FormatBcdDigits(s.nightFrom, 2));
    TextRow(row, "Kommune mode: Night_time machine operating until", FormatBcdDigits(s.nightUntil, 2));
    for (int p = 0; p < 6; ++p) {
        if (isOff(p))
            TextRow(row, "Kommune mode: Day-time tone correction", "-", "dB");
        else
            NumberRow(row, "Kommune mode: Day-time tone correction", LevelValue(1, s.dayToneCorrections[p]),
                      "dB");
    }
    NumberRow(row, "Kommune mode: Night-time tone correction", LevelValue(1, s.nightToneCorrection), "dB");

    WriteLoggedParameters(false);
    SelectSetup();
    TextRow(row, "Data file software version", HexField(m_Version));
    TextRow(row, "Data file options", HexField(s.options), SetBitNumbers(s.options));
}

// Goes through the networks, weightings and mask bits in a fixed order, so the setup listing and
// the data headings name the same parameters in the same sequence. For the data sheet it fills one
// row and leaves m_DataRow where it is, so the caller has to move on.
void Vex412ConvertXl::WriteLoggedParameters(bool toData)
{
    SelectSetup();
    m_WorkBook.SetNumberFormat("0");
    // The headings start at column 3, which leaves the first two columns of the data table free.
    m_Column = 3;
    const bool perWeighting = (m_Setup.options & kVex412OptionPerWeighting) != 0;
    // Without the per-weighting option one mask per network is used, at index 0 for A and 3 for C.
    // With it the six masks are used in turn.
    const int groups = perWeighting ? 3 : 1;
    for (int network = 0; network < 2; ++network) {
        for (int group = 0; group < groups; ++group) {
            const uint8_t mask = m_Setup.loggedParameters[3 * network + group];
            // Six bits cover the named slots of a group. Bits 6 and 7 would point to the blank
            // names.
            for (int bit = 0; bit < 6; ++bit) {
                if ((mask >> bit & 1) == 0)
                    continue;
                int index = 0;
                if (perWeighting) {
                    // For network C, Impulse and bit 3 the index is (3 + 2) * 8 + 3 = 43, which is
                    // "C IMin". Bits that the weighting does not offer are dropped by the test
                    // below, even if the mask has them set.
                    index = (3 * network + group) * 8 + bit;
                    if (!IsPerWeightingParameter(index))
                        continue;
                } else {
                    // The names follow the instrument's main time weighting; a code beyond the
                    // three weightings gives an index past the names, shown as "?".
                    index = (m_Setup.mainTimeConstant + 3 * network) * 8 + bit;
                }
                if (toData) {
                    SelectData();
                    char heading[32];
                    std::snprintf(heading, sizeof heading, "%8s", LoggedParameterName(index));
                    m_WorkBook.SetCellText(m_DataRow, m_Column++, heading);
                } else {
                    SelectSetup();
                    NumberRow(m_SetupRow, "Sample mode logged par", index, LoggedParameterName(index));
                }
            }
        }
    }
}

} // namespace convert
