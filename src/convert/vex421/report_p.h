#pragma once

// What the report writer reads once per report and hands to its sheet writers (Setup, function
// sheets, Summary), and the small text helpers they share.

#include "convert/vex421/levelreportconvert.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace convert {

/// The period time texts of a report for its sheets (each function sheet and the summary
/// repeat them, period after period). The texts of the first periods are kept for every sheet,
/// up to kKeptBytes (a day of one-second periods); those of later periods one block at a
/// time, each text made from the one before it, so the memory stays bounded for a report of
/// any length.
class PeriodTimeTexts {
public:
    /// "(%04d-%02d-%02d %02d:%02d:%02d.%03d)" of the zero-based period @p index of a report of
    /// @p periods periods.
    std::string_view Get(const FileInterface_T &reader, int index, int periods);

    /// Periods whose texts are made at a time.
    static constexpr int kBlockPeriods = 4096;
    /// The texts of the first periods are kept while they take no more than this.
    static constexpr std::size_t kKeptBytes = 4u << 20;

private:
    /// The texts of one run of periods.
    struct Texts {
        std::string texts;
        /// End of each text in texts.
        std::vector<uint32_t> ends;
        /// Period of the first text; -1 while none is kept.
        int first = -1;
        std::string_view at(int index) const
        {
            const std::size_t slot = static_cast<std::size_t>(index - first);
            const uint32_t start = slot == 0 ? 0 : ends[slot - 1];
            return std::string_view(texts).substr(start, ends[slot] - start);
        }
        int count() const { return static_cast<int>(ends.size()); }
    };
    /// Appends the texts of @p count periods from @p first to @p to.
    static void fill(const FileInterface_T &reader, int first, int count, Texts &to);

    /// From period 0 on, kept for every sheet.
    Texts m_Kept;
    /// One block beyond the kept ones.
    Texts m_Block;
    std::string m_One;
};

struct LevelReportConvert::ReportLayout {
    int kind = WorkBookText;
    int type = 0;
    int channel = 1;
    /// Periods written (cut to 65535 for old spreadsheets).
    int periods = 0;
    /// Periods of the file.
    int filePeriods = 0;
    int before = 0;
    /// True when the reader reports banded data (GetMeasBandwidth answered 0).
    bool banded = false;
    int bandwidth = 0;
    int lowerBand = 0;
    int upperBand = 0;
    /// Bands per banded function (cut to 245 for old spreadsheets); 1 for broadband data.
    int bandCount = 1;
    /// The report's function records in file order, codes 8 and 20 included.
    std::vector<FIP_DATA_TYPE_T> functions;
    /// Display text of each function, parallel to functions.
    std::vector<std::string> functionTexts;
    /// The report's duration as "(%02d:%02d:%02d.%03d)", for GLOBEVENT reports.
    std::string durationText;
    /// The period times, once formatted.
    mutable PeriodTimeTexts periodTimes;
};

namespace report {

/// Function codes with their own handling.
constexpr int kOverloadFunction = 8;
constexpr int kDistributionFunction = 20;
constexpr int kFftFunction = 27;
constexpr int kPureToneFunction = 28;
/// Network of banded functions.
constexpr int kBandedNetwork = 2;
/// Report-object types with their own layout.
constexpr int kGlobalEventReport = 10;
constexpr int kFftReport = 13;
constexpr int kPureToneReport = 14;
/// A value the workbook writes as "-".
constexpr double kMissing = -101.0;

/// True for a broadband weighting (networks 5 to 16).
inline bool isBroadbandNetwork(int network)
{
    return network >= 5 && network <= 16;
}

/// True for the function codes that get neither a sheet nor summary values.
inline bool hasNoSheet(int function)
{
    return function == kOverloadFunction || function == kDistributionFunction;
}

/// "(%04d-%02d-%02d %02d:%02d:%02d.%03d)" of the zero-based period @p index.
std::string PeriodTime(const FileInterface_T &reader, int index);
/// The same text of @p time written to @p out (64 bytes); returns its length.
std::size_t FormatPeriodTime(const vex_time_t &time, char *out);
/// As FormatPeriodTime, made from @p previousText, the text of @p previous (null when there is
/// none): a time in the same minute only writes its seconds.
std::size_t FormatPeriodTimeAfter(const vex_time_t &time, const vex_time_t &previous, const char *previousText,
                                  char *out);

/// "(%02d:%02d:%02d.%03d)" of @p duration.
std::string DurationText(const dur_t &duration);

/// Columns 1 to 3 of the period row @p row: the number of the zero-based @p period counted
/// from the trigger, its time and, for GLOBEVENT reports, the report's duration.
void WritePeriodColumns(CGenericWorkBook &workbook, const FileInterface_T &reader, int row, int period,
                        const LevelReportConvert::ReportLayout &layout);

/// The captions "Period:", "Time:" and, for GLOBEVENT reports, "Duration:" in row @p row.
void WritePeriodCaptions(CGenericWorkBook &workbook, int row, int type);

/// Fills @p values with @p count values by @p load(buffer, bytes), or marks all of them missing
/// when the load fails, so a failed load never shows the values of an earlier one.
template <class Load> void LoadOrMissing(std::vector<float> &values, std::size_t count, Load load)
{
    values.assign(count, 0.0f);
    if (load(values.data(), static_cast<int>(count * sizeof(float))) != 0)
        std::fill(values.begin(), values.end(), static_cast<float>(kMissing));
}

/// Moves the busy indication's bar to @p position (0 .. 100); nothing without one.
void SetBusyPosition(ui::BusyIndication *busy, int position);

} // namespace report

} // namespace convert
