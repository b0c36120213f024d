// Time sheets of the Vex407 converter: the logging setup, the time distribution and the period
// table, which follows the instrument's ring buffer through the file.

#include "convert/showtr407error.h"
#include "convert/vex407/vex407convertxl.h"
#include "platform/rawvbf/vex407names.h"
#include "platform/rawvbf/vex407words.h"

#include <cstdio>

namespace convert {

using namespace rawvbf;

namespace {

constexpr int kLoggedParameters = 18;
// Parameters 0 to 9 have fixed names. Parameters 10 to 17 are the eight period percentiles, so
// parameter 12 is named after percentiles[2].
constexpr int kFirstPercentileParameter = 10;
// An area whose periods are at or above this number is an unused slot of the list.
constexpr uint32_t kEmptyAreaPeriod = 999999;

} // namespace

// Walks the file strictly forwards: period setup, markers, areas, an optional time distribution,
// one raw block, then the ring of periods. The later parts are found only by having read or
// skipped what lies before them, so the order of the calls cannot change.
void Vex407ConvertXl::WriteTimeData()
{
    using namespace vex407names;
    SelectSetup();
    WriteFileHeader(m_DataRow, m_SetupRow);
    m_WorkBook.SetNumberFormat("0.0");
    if (!ReadVex407PeriodSetup(m_File, m_PeriodSetup)) {
        ShowTr407Error(tr407error::ReadFailed, true);
        return;
    }
    const Vex407PeriodSetup &p = m_PeriodSetup;
    int &setupRow = m_SetupRow;

    m_WorkBook.SetNumberFormat("0");
    NumberRow(setupRow, "Short period time", p.shortPeriod, "ms");
    {
        const std::string digits = FormatBcdDigits(p.longPeriod, 3);
        TextRow(setupRow, "Long period time", digits, FormatBcdDateTime(p.longPeriod, 3));
    }
    NumberRow(setupRow, "Period time select", p.periodSelect, Vex407Name(kPeriodTime, p.periodSelect));
    NumberRow(setupRow, "Total number of periods", p.totalPeriods);
    NumberRow(setupRow, "Nbr of prds before trig", p.periodsBefore);
    NumberRow(setupRow, "Nbr of prds after trig", p.periodsAfter);
    m_WorkBook.SetCellNumber(setupRow, 1, p.externalSampling);
    m_WorkBook.SetCellText(setupRow, 2, Vex407Name(kOnOff, p.externalSampling));
    m_WorkBook.SetCellText(setupRow, 3, "External sampling on/off");
    ++setupRow;
    for (int parameter = 0; parameter < kLoggedParameters; ++parameter) {
        const uint8_t state = p.logging[parameter];
        m_WorkBook.SetCellNumber(setupRow, 1, state);
        m_WorkBook.SetCellText(setupRow, 2, Vex407Name(kLoggingState, state));
        if (parameter < kFirstPercentileParameter)
            m_WorkBook.SetCellText(setupRow, 3, kLoggedParameterRow[parameter]);
        else
            m_WorkBook.SetCellText(
                setupRow, 3,
                Vex407PercentileName(p.percentiles[parameter - kFirstPercentileParameter], m_Version));
        ++setupRow;
    }
    m_WorkBook.SetNumberFormat("0.0");
    // These percentiles belong to the single periods and come from the period setup. The global
    // ones below come from m_Setup. Both are turned into tenths according to the version before
    // they are scaled to per cent.
    for (int k = 0; k < 8; ++k) {
        char label[32];
        std::snprintf(label, sizeof label, "Period percentile %d", k + 1);
        NumberRow(setupRow, label, Vex407PercentileTenths(p.percentiles[k], m_Version) * 0.1, "%");
    }
    for (int k = 0; k < 8; ++k) {
        char label[32];
        std::snprintf(label, sizeof label, "Global percentile %d", k + 1);
        NumberRow(setupRow, label, Vex407PercentileTenths(m_Setup.percentiles[k], m_Version) * 0.1, "%");
    }
    if (m_DataKind != 2)
        return;

    SelectData();
    int &row = m_DataRow;
    m_WorkBook.SetCellNumber(row, 1, p.overload);
    m_WorkBook.SetCellText(row, 2, p.overload != 0 ? "ON" : "OFF");
    m_WorkBook.SetCellText(row, 3, "Time mode overload flag");
    ++row;
    if (Vex407VersionAtLeast(m_Version, 0x2700) && (m_Setup.options & kVex407OptionKb))
        NumberRow(row, "KBFTm", p.kbftm, "dB");

    // The skips of 12 and 96 bytes after the two lists are part of the layout. Without them the
    // areas, and then the distribution or the ring, would be read from the wrong place.
    if (!ReadVex407PeriodItems(m_File, m_Markers, 100))
        ShowTr407Error(tr407error::ReadFailed, true);
    if (!SkipBytes(12))
        ShowTr407Error(tr407error::ReadFailed, true);
    if (!ReadVex407PeriodPairs(m_File, m_Areas, 100))
        ShowTr407Error(tr407error::ReadFailed, true);
    if (!SkipBytes(96))
        ShowTr407Error(tr407error::ReadFailed, true);

    // The distribution is read only when both setup flags and the version say it is stored.
    // Otherwise the file position is already right for the skip that follows.
    if (Vex407VersionAtLeast(m_Version, 0x2600) && m_Setup.timeDistributionStored != 0 &&
        m_Setup.distributionStored != 0)
        WriteTimeDistribution();

    // A failed skip ends the sheet, because WritePeriodTable takes the current position as the
    // start of the ring.
    if (!SkipBytes(kRawBlockSize)) {
        ShowTr407Error(tr407error::ReadFailed, true);
        return;
    }
    WritePeriodTable();
}

void Vex407ConvertXl::WriteTimeDistribution()
{
    int &row = m_DataRow;
    bool counterRead = false;
    {
        RawFieldReader in(m_File);
        uint32_t counter = 0;
        in.u32(counter);
        // The counter and each class count take six bytes: a 32-bit number and two bytes that are
        // passed over.
        in.skip(2);
        counterRead = in.ok();
        if (!counterRead)
            ShowTr407Error(tr407error::ReadFailed, true);
        NumberRow(row, "Time distribution counter", counterRead ? counter : 0);
    }
    const double fullscale = m_Setup.fullscale;
    // The test of counterRead keeps the loop from starting after a failed counter. A full run
    // reads 452 classes, or 2712 bytes; with the 6 of the counter and the 98 skipped at the end,
    // the part is 2816 bytes long.
    for (double level = fullscale; counterRead && level <= fullscale + 90.3; level += 0.2) {
        RawFieldReader in(m_File);
        uint32_t count = 0;
        in.u32(count);
        in.skip(2);
        if (!in.ok()) {
            ShowTr407Error(tr407error::ReadFailed, true);
            break;
        }
        WriteClassRow(row, count, level, fullscale);
        m_WorkBook.SetCellText(row, 4, "dB");
        ++row;
    }
    if (!SkipBytes(98))
        ShowTr407Error(tr407error::ReadFailed, true);
}

// Headings are written for the logged parameters only, while the rows show every word of a period
// record. The work is done in ring words, and the file position and ringIndex must move together.
void Vex407ConvertXl::WritePeriodTable()
{
    using namespace vex407names;
    const Vex407PeriodSetup &p = m_PeriodSetup;
    int &row = m_DataRow;

    m_SelectedParameters.clear();
    m_Column = 1;
    m_WorkBook.SetCellText(row, m_Column++, "Period#");
    m_WorkBook.SetCellText(row, m_Column++, "OVL");
    for (int parameter = 0; parameter < kLoggedParameters; ++parameter) {
        if (p.logging[parameter] == 0)
            continue;
        if (parameter < kFirstPercentileParameter)
            m_WorkBook.SetCellText(row, m_Column++, kLoggedParameterHeading[parameter]);
        else
            m_WorkBook.SetCellText(
                row, m_Column++,
                Vex407PercentileName(p.percentiles[parameter - kFirstPercentileParameter], m_Version));
        m_SelectedParameters.push_back(parameter);
    }
    m_WorkBook.SetCellText(row, m_Column++, "Mrk");
    m_WorkBook.SetCellText(row, m_Column++, "Int");
    ++row;
    m_Column = 1;

    // Ring positions are words. The stored periods run from a up to c, wrapping at N; periods are
    // numbered from the trigger b. A corrupt ring (a, b or c beyond N, N = 0) can neither loop nor
    // show more than the ring holds: the count is capped at N and every read is checked.
    const int64_t a = p.firstWord, b = p.triggerWord, c = p.endWord, n = p.ringWords;
    const int wordsPerPeriod = p.recordBytes / 2;
    // The difference is negative when the stored part runs over the end of the ring. With a = 90,
    // c = 10 and n = 100 it is -80, and adding n gives 20 words.
    int64_t count = c - a;
    if (count < 0)
        count += n;
    if (count > n)
        count = n;
    // The first stored period lies at or before the trigger, so a positive distance means that the
    // ring has wrapped between them. With a = 90, b = 5, n = 100 and 5 words per period, 85
    // becomes -15 and the first period is number -3.
    int64_t period = a - b;
    if (period > 0)
        period -= n;
    if (wordsPerPeriod >= 1)
        period /= wordsPerPeriod;
    // A record shorter than one word would never lower count, so the table ends with its headings.
    if (p.recordBytes < 2)
        return;

    if (!SeekRelative(m_File, 2 * a))
        return;
    int64_t ringIndex = a;
    // Called after each word, since the wrap can fall in the middle of a period. The read has
    // already moved the file by two bytes, so at the end of the ring a step back of 2 * n bytes
    // reaches its first word.
    auto advanceRing = [&]() {
        ++ringIndex;
        if (ringIndex == n) {
            ringIndex = 0;
            return SeekRelative(m_File, -2 * n);
        }
        return true;
    };

    m_WorkBook.SetNumberFormat("0.0");
    bool tableGoesOn = true;
    while (count > 0 && tableGoesOn) {
        RawFieldReader in(m_File);
        uint16_t word = 0;
        // The first word is read before the inner loop because its top bit supplies the OVL cell.
        // The loop then uses the same word for the first value and reads from the second one on.
        in.u16(word);
        if (!in.ok()) {
            ShowTr407Error(tr407error::ReadFailed, true);
            break;
        }
        m_WorkBook.SetCellNumber(row, m_Column++, static_cast<double>(period));
        m_WorkBook.SetCellNumber(row, m_Column++, (word & 0x8000) ? 1 : 0);
        count -= wordsPerPeriod;
        for (int i = 0; i < wordsPerPeriod; ++i) {
            if (i > 0) {
                RawFieldReader next(m_File);
                next.u16(word);
                if (!next.ok()) {
                    ShowTr407Error(tr407error::ReadFailed, true);
                    tableGoesOn = false;
                    break;
                }
            }
            const double value = LevelValue(3, word);
            m_WorkBook.SetCellNumber(row, m_Column++, value);
            if (!advanceRing()) {
                tableGoesOn = false;
                break;
            }
        }
        // A period that breaks off keeps the values written so far but gets no marker or area
        // cell.
        if (!tableGoesOn)
            break;
        m_WorkBook.SetCellNumber(row, m_Column++, MarkerAt(period));
        m_WorkBook.SetCellNumber(row, m_Column++, AreaAt(period));
        ++row;
        m_Column = 1;
        ++period;
    }
}

int Vex407ConvertXl::MarkerAt(int64_t period) const
{
    // Markers are sorted by period; period numbers compare as signed numbers.
    int i = 0;
    if (period >= 0) {
        while (i < 100 && m_Markers[i].code != 0 && static_cast<int32_t>(m_Markers[i].period) < period)
            ++i;
    }
    if (i >= 100)
        return 0;
    const Vex407PeriodItem &m = m_Markers[i];
    // The search stops at the first marker that is not before the period, so it still has to be an
    // exact match. With markers at 3 and 7, period 5 stops at 7 and gives 0.
    if (static_cast<int32_t>(m.period) != period || m.code == 0)
        return 0;
    return m.code;
}

int Vex407ConvertXl::AreaAt(int64_t period) const
{
    int i = 0;
    // Passes over the areas that ended before the period, which relies on their being sorted. With
    // areas 10 to 20 and 30 to 40, period 25 stops at the second, which starts too late, and gives
    // 0. Period 20 still belongs to the first, as both ends are included.
    while (i < 100 && m_Areas[i].firstPeriod < kEmptyAreaPeriod &&
           static_cast<int64_t>(m_Areas[i].lastPeriod) < period)
        ++i;
    return i < 100 && m_Areas[i].lastPeriod < kEmptyAreaPeriod &&
                   static_cast<int64_t>(m_Areas[i].firstPeriod) <= period
               ? 1
               : 0;
}

} // namespace convert
