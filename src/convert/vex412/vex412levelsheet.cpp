// The Level sheet of the Vex412 converter: overall results, percentile levels, the level
// distribution and the table of logged periods with their markers.

#include "common/messages.h"
#include "convert/showtr407error.h"
#include "convert/vex412/vex412convertxl.h"

#include <cstdio>

namespace convert {

using namespace rawvbf;

namespace {

constexpr std::size_t kBlockBytes = kRawBlockSize;

/// Counts the bytes of a list that spans blocks, and the blocks it used up.
class BlockCounter {
public:
    explicit BlockCounter(int &blockCount) : m_blockCount(blockCount) {}
    void add(std::size_t bytes)
    {
        m_bytes += bytes;
        if (m_bytes >= kBlockBytes) {
            m_bytes = 0;
            --m_blockCount;
        }
    }

private:
    int &m_blockCount;
    std::size_t m_bytes = 0;
};

} // namespace

void Vex412ConvertXl::WriteLevelData()
{
    m_WorkBook.SetNumberFormat("0.0");
    WriteFileHeader();
    --m_BlockCount;
    SelectData();
    if (m_DataKind < 2)
        return;
    if (!ReadVex412LeqBlock(m_File, m_Leq)) {
        ShowTr407Error(tr407error::ReadFailed, true);
        return;
    }
    WriteLevelRows();
    --m_BlockCount;

    bool readOk = ReadMarkers();
    if (m_Setup.distributionStored != 0)
        readOk = WriteDistribution(readOk);
    ++m_DataRow;
    if (m_BlockCount == 0)
        return;

    // Header row of the period table: period number, overload flag, the logged parameters, marker.
    SelectData();
    m_WorkBook.SetCellText(m_DataRow, 1, "Period#");
    m_WorkBook.SetCellText(m_DataRow, 2, "OVL");
    WriteLoggedParameters(true);
    SelectData();
    m_WorkBook.SetCellText(m_DataRow, m_Column, "Mrk");
    ++m_DataRow;
    if (readOk)
        WritePeriodTable();
}

void Vex412ConvertXl::WriteLevelRows()
{
    const Vex412LeqBlock &l = m_Leq;
    int &row = m_DataRow;
    NumberRow(row, "Calibration factor", LevelValue(0, l.calibration), "dB");
    TextRow(row, "Measurement time", FormatBcdDigits(l.measurementTime, 3),
            FormatBcdDateTime(l.measurementTime, 3));
    NumberRow(row, "Ovl status", l.overload, l.overload != 0 ? "Ovl!" : "Not Ovl!");

    // Leq first, then the levels in file order.
    using namespace vex412level;
    struct LevelRow {
        const char *label;
        int index;
    };
    constexpr LevelRow kRows[] = {
        {"Leq", Leq},
        {"Leq Impulse", LeqImpulse},
        {"Max Fast", MaxFast},
        {"Max Slow", MaxSlow},
        {"Max Impulse", MaxImpulse},
        {"Min Fast", MinFast},
        {"Min Slow", MinSlow},
        {"Min Impulse", MinImpulse},
        {"SEL", Sel},
        {"SEL Impulse", SelImpulse},
        {"Peak", Peak},
        {"Tmax5 Fast", Tmax5Fast},
        {"Tmax5 Impulse", Tmax5Impulse},
    };
    for (const LevelRow &r : kRows)
        NumberRow(row, std::string("A-weighted ") + r.label, LevelValue(1, l.a[r.index]), "dB");
    for (const LevelRow &r : kRows)
        NumberRow(row, std::string("C-weighted ") + r.label, LevelValue(1, l.c[r.index]), "dB");

    for (int k = 0; k < 8; ++k) {
        char label[32];
        std::snprintf(label, sizeof label, "L%4.1f", m_Setup.percentiles[k] * 0.1);
        NumberRow(row, label, LevelValue(2, l.percentileLevels[k]), "dB");
    }
}

bool Vex412ConvertXl::ReadMarkers()
{
    const int n = m_Leq.markerBytes;
    if (n <= 0)
        return true;
    // Records are read while fewer than n bytes have been read; the first ones are kept, the
    // rest read and dropped, so the file stays in step whatever n says.
    BlockCounter blocks(m_BlockCount);
    for (int bytes = 0; bytes < n; bytes += static_cast<int>(kVex412LeqItemBytes)) {
        Vex412LeqItem dropped;
        Vex412LeqItem &item = m_MarkerCount < kVex412MaxMarkers ? m_Markers[m_MarkerCount] : dropped;
        if (!ReadVex412LeqItems(m_File, std::span<Vex412LeqItem>(&item, 1), 1)) {
            ShowTr407Error(tr407error::ReadFailed, true);
            return false;
        }
        if (m_MarkerCount < kVex412MaxMarkers)
            ++m_MarkerCount;
        blocks.add(kVex412LeqItemBytes);
    }
    const std::size_t filler = kBlockBytes * ((static_cast<std::size_t>(n) + kBlockBytes - 1) / kBlockBytes) -
                               static_cast<std::size_t>(n);
    // A file that ends in the filler has nothing after it to read: one message says so.
    if (filler > 0 && !SkipBytes(filler)) {
        ShowTr407Error(tr407error::ReadFailed, true);
        return false;
    }
    return true;
}

bool Vex412ConvertXl::WriteDistribution(bool readOk)
{
    int &row = m_DataRow;
    NumberRow(row, "Distribution counter", m_Leq.distributionCounter);
    if (m_Leq.distributionPresent == 0)
        return readOk;
    BlockCounter blocks(m_BlockCount);
    for (int k = 0; k < kVex412DistributionClasses && readOk; ++k) {
        RawFieldReader in(m_File);
        uint32_t count = 0;
        in.u32(count);
        m_DistributionCount = static_cast<int32_t>(count);
        if (!in.ok()) {
            ShowTr407Error(tr407error::ReadFailed, true);
            readOk = false;
        }
        m_WorkBook.SetCellText(row, 1, k == 0 ? "Class <=" : "Class");
        m_WorkBook.SetCellNumber(row, 2, m_Setup.fullscale - 80 + 0.5 * k);
        m_WorkBook.SetCellText(row, 3, "dB");
        m_WorkBook.SetCellNumber(row, 4, m_DistributionCount);
        ++row;
        blocks.add(4);
    }
    --m_BlockCount;
    return readOk;
}

void Vex412ConvertXl::WritePeriodTable()
{
    const int64_t w = m_Leq.bytesPerPeriod / 2;
    if (w == 0)
        return;
    const int64_t a = m_Leq.samplePosition, b = m_Leq.referencePosition, c = m_Leq.endPosition;
    // A sample position before the start or an end before it cannot come from the instrument;
    // the table would otherwise run backwards or over billions of periods.
    if (a < 0 || c < a) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "ERROR MESSAGE\nThe period table of %s is damaged (sample position %lld, end position "
                      "%lld); it is left out.",
                      m_FileName.c_str(), static_cast<long long>(a), static_cast<long long>(c));
        ShowMessage(text, MB_OK | MB_ICONERROR);
        return;
    }
    if (!SeekRelative(m_File, 2 * a))
        return;
    int64_t total = (c - a) * w;
    int64_t period = (a - b) / w;
    // A marker's character is its low seven bits; a character of 0 ends the list.
    auto endsList = [this](int i) { return i >= m_MarkerCount || (m_Markers[i].marker & 0x7F) == 0; };
    int marker = m_Leq.markerBytes != 0 && !endsList(0) ? 0 : -1;

    bool readOk = true;
    int &row = m_DataRow;
    // Every row reads at least one word, so a table can never outgrow the file.
    while (total > 0 && readOk) {
        RawFieldReader first(m_File);
        uint16_t word = 0;
        first.u16(word);
        if (!first.ok()) {
            ShowTr407Error(tr407error::ReadFailed, true);
            readOk = false;
        }
        m_WorkBook.SetCellNumber(row, 1, static_cast<double>(period));
        m_WorkBook.SetCellNumber(row, 2, (word & 0x8000) != 0 ? 1 : 0);
        total -= w;
        m_Column = 3;
        for (int64_t i = 0; i < w && readOk; ++i) {
            if (i > 0) {
                RawFieldReader next(m_File);
                next.u16(word);
                if (!next.ok()) {
                    ShowTr407Error(tr407error::ReadFailed, true);
                    readOk = false;
                    break;
                }
            }
            m_WorkBook.SetCellNumber(row, m_Column++, LevelValue(3, word));
        }
        const Vex412LeqItem *current = marker >= 0 ? &m_Markers[marker] : nullptr;
        if (current != nullptr && current->firstPeriod <= period && period <= current->lastPeriod)
            m_WorkBook.SetCellText(row, m_Column, std::string(1, static_cast<char>(current->marker & 0x7F)));
        else
            m_WorkBook.SetCellText(row, m_Column, " ");
        if (current != nullptr && current->lastPeriod < period + 1) {
            ++marker;
            if (endsList(marker))
                marker = -1;
        }
        ++row;
        ++period;
    }
}

} // namespace convert
