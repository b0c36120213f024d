// The report workbook of one report object of one channel: the sheet "Setup", one sheet per
// measured function, and the sheet "Summary" (summary.cpp).

#include "common/messages.h"
#include "convert/converterhelpers.h"
#include "convert/measname.h"
#include "convert/nametables.h"
#include "convert/readerloads.h"
#include "convert/sheettexts.h"
#include "convert/vex421/report_p.h"
#include "convert/workbook/fixedtext.h"
#include "platform/log/log.h"
#include "platform/ui/ui.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace convert {

namespace report {

namespace {

/// Writes @p value as @p width digits, zeros in front.
char *digits(char *out, int value, int width)
{
    // Filling runs from the last digit back, so a value with fewer digits gets its leading zeros
    // from the same loop: 7 at width 2 gives "07". Digits beyond the width are lost and a negative
    // value gives no digit characters, so callers check the range first with fitsTimeText.
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

/// Periods of a broadband function read at once.
constexpr int kValueBlockPeriods = 4096;

} // namespace

namespace {

/// True when every field of @p time fits its width in the period time text.
bool fitsTimeText(const vex_time_t &time)
{
    // Only the widths are tested, not the calendar: month 0 or 99 passes because it still takes
    // two characters. The fixed offsets in writeSeconds and kMinutePrefix depend on these limits.
    return time.year >= 0 && time.year <= 9999 && time.month >= 0 && time.month <= 99 && time.day >= 0 &&
           time.day <= 99 && time.hour >= 0 && time.hour <= 99 && time.minute >= 0 && time.minute <= 99 &&
           time.second >= 0 && time.second <= 99 && time.millisecond >= 0 && time.millisecond <= 999;
}

/// Length of "(YYYY-MM-DD HH:MM:", the part a period shares with the one before it in the same
/// minute.
constexpr std::size_t kMinutePrefix = 18;

/// Writes "SS.mmm)" of @p time, whose fields fit their widths (fitsTimeText), to @p out;
/// returns the end.
char *writeSeconds(char *out, const vex_time_t &time)
{
    WriteTwoDigits(static_cast<unsigned>(time.second), out);
    out[2] = '.';
    // The hundreds digit is written alone and the other two as a pair: second 5 with 42 ms becomes
    // "05.042)". No terminating null follows, so the text is usable only together with its length.
    out[3] = static_cast<char>('0' + time.millisecond / 100);
    WriteTwoDigits(static_cast<unsigned>(time.millisecond % 100), out + 4);
    out[6] = ')';
    return out + 7;
}

} // namespace

// Returns the length of the text. The usual path writes 25 characters without a terminating null;
// the fallback may write up to 64 bytes, so the buffer must have room for 64 whichever path is
// taken.
std::size_t FormatPeriodTime(const vex_time_t &time, char *out)
{
    if (!fitsTimeText(time)) {
        const int n = std::snprintf(out, 64, "(%04d-%02d-%02d %02d:%02d:%02d.%03d)", time.year, time.month,
                                    time.day, time.hour, time.minute, time.second, time.millisecond);
        // snprintf returns the length the text would have had, or a negative value on failure. The
        // clamp keeps the result within what the 64-byte buffer can hold beside its null.
        return static_cast<std::size_t>(std::clamp(n, 0, 63));
    }
    char *p = out;
    *p++ = '(';
    p = digits(p, time.year, 4);
    *p++ = '-';
    p = digits(p, time.month, 2);
    *p++ = '-';
    p = digits(p, time.day, 2);
    *p++ = ' ';
    p = digits(p, time.hour, 2);
    *p++ = ':';
    p = digits(p, time.minute, 2);
    *p++ = ':';
    p = writeSeconds(p, time);
    return static_cast<std::size_t>(p - out);
}

// Saves formatting the date again for periods within one minute: the first 18 characters are
// copied from the previous text and only the seconds are written. The previous text must be the
// one made from the previous time.
std::size_t FormatPeriodTimeAfter(const vex_time_t &time, const vex_time_t &previous, const char *previousText,
                                  char *out)
{
    // The null test comes first, so the previous time is not looked at when there is no previous
    // text. Both times must fit their widths, because a text from the snprintf fallback may have
    // its seconds at another offset than 18.
    if (previousText == nullptr || time.minute != previous.minute || time.hour != previous.hour ||
        time.day != previous.day || time.month != previous.month || time.year != previous.year ||
        !fitsTimeText(time) || !fitsTimeText(previous))
        return FormatPeriodTime(time, out);
    std::memcpy(out, previousText, kMinutePrefix);
    return static_cast<std::size_t>(writeSeconds(out + kMinutePrefix, time) - out);
}

std::string PeriodTime(const FileInterface_T &reader, int index)
{
    vex_time_t time;
    reader.Prd2AbsTime(time, index);
    char text[64];
    // The length is passed to the string because the text in the buffer need not end with a null.
    return std::string(text, FormatPeriodTime(time, text));
}

std::string DurationText(const dur_t &duration)
{
    // Pads the fields with zeros, unlike UnpaddedDurationText used in the period block. The widths
    // are minimums, so 100 hours or more simply make the text longer.
    char text[64];
    std::snprintf(text, sizeof text, "(%02d:%02d:%02d.%03d)", duration.hours, duration.minutes,
                  duration.seconds, duration.milliseconds);
    return text;
}

// Columns 1 to 3 of a period row: its number counted from the trigger, its time and, for
// GLOBEVENT reports, the report's duration.
void WritePeriodColumns(CGenericWorkBook &workbook, const FileInterface_T &reader, int row, int period,
                        const LevelReportConvert::ReportLayout &layout)
{
    // The period before the trigger gets negative numbers and the trigger period gets 0: with two
    // periods before the trigger, period 0 is shown as -2 and period 2 as 0. Sixteen characters
    // hold any 32-bit number with its sign.
    char number[16];
    const auto [end, ec] = std::to_chars(number, number + sizeof number, period - layout.before);
    workbook.SetCellText(row, 1, std::string_view(number, static_cast<std::size_t>(end - number)));
    // The text is a view into the layout's cache that a later Get may overwrite, so it goes
    // straight into the cell and is not held on to.
    workbook.SetCellText(row, 2, layout.periodTimes.Get(reader, period, layout.periods));
    if (layout.type == kGlobalEventReport)
        workbook.SetCellText(row, 3, layout.durationText);
}

void WritePeriodCaptions(CGenericWorkBook &workbook, int row, int type)
{
    // The columns must match those of WritePeriodColumns. Values start in column 4 for every
    // report type, so column 3 stays empty when the report is not a GLOBEVENT one.
    workbook.SetCellText(row, 1, "Period:");
    workbook.SetCellText(row, 2, "Time:");
    if (type == kGlobalEventReport)
        workbook.SetCellText(row, 3, "Duration:");
}

void SetBusyPosition(ui::BusyIndication *busy, int position)
{
    // Callers hand on a progress pointer that may be null, so the test is made once here.
    if (busy != nullptr)
        busy->setPosition(position);
}

} // namespace report

using namespace report;
using readerloads::ShowReaderError;

namespace {

// The reader's results are shown and tested by their low 16 bits.
bool failed(int result)
{
    // A result such as 0x10000 counts as success, since its low 16 bits are zero.
    return (result & 0xFFFF) != 0;
}

std::string trigTimeText(const vex_time_t &time)
{
    char text[96];
    // No field is padded, so the digits after the point are a plain count of milliseconds: 7 ms is
    // written ".7", not ".007". Period times use the padded form of FormatPeriodTime instead.
    std::snprintf(text, sizeof text, "(%d/%d/%d %d:%d:%d.%d)", time.year, time.month, time.day, time.hour,
                  time.minute, time.second, time.millisecond);
    return text;
}

std::string bandwidthText(bool banded, int bandwidth)
{
    static const char *const kTexts[] = {" ", "1/1 Octave", "1/3 Octave", "1/12 Octave", "1/24 Octave"};
    // The bandwidth code is the index into the table, so codes outside 1 to 4 must be turned away
    // before the lookup. They give the blank text, as a measurement without bands does.
    if (!banded || bandwidth < 1 || bandwidth > 4)
        return kTexts[0];
    return kTexts[bandwidth];
}

// Sets the busy window's bar, only when the position changes (the report asks per period).
class ProgressBar {
public:
    explicit ProgressBar(ui::BusyIndication *window) : m_Window(window) {}
    void set(long long position)
    {
        // Repeated positions are dropped here, so a loop over many thousand periods moves the
        // window's bar only when the scaled value changes.
        if (m_Window == nullptr || position == m_Last)
            return;
        m_Last = position;
        SetBusyPosition(m_Window, static_cast<int>(position));
    }

private:
    ui::BusyIndication *m_Window;
    // Starts below every real position, so that the first call with 0 still reaches the window.
    long long m_Last = -1;
};

// The period length; for a joined report whose periods lasted differently, each length with
// the periods (counted from the trigger) that lasted it:
// "(0:1:0.0) for periods -2 to 9; (0:0:10.0) for periods 10 to 21".
std::string PeriodLengthText(const FileInterface_T &reader, int before)
{
    dur_t length;
    reader.GetMeasPrdLength(length);
    std::vector<PeriodLengthRun> runs;
    // With no run list, or a single run, one length holds for the whole report and is written
    // without period numbers.
    if (reader.GetMeasPrdLengthRuns(runs) != 0 || runs.size() < 2)
        return UnpaddedDurationText(length);
    std::string text;
    for (const PeriodLengthRun &run : runs) {
        // Run positions count from the start of the file and are shifted to count from the
        // trigger. With 2 periods before the trigger, a run from 0 of 12 periods gives -2 and 0 +
        // 12 - 1 - 2 = 9, so the next run begins at 10.
        const int first = run.first - before;
        const int last = run.first + run.count - 1 - before;
        text += (text.empty() ? "" : "; ") + UnpaddedDurationText(run.length) +
                (last != first ? " for periods " + std::to_string(first) + " to " + std::to_string(last)
                               : " for period " + std::to_string(first));
    }
    return text;
}

// Writes the rows of the period block that the Setup sheet and the function sheets share:
// period length, period counts, trigger time and effective duration, from @p row on.
void writePeriodRows(CGenericWorkBook &workbook, const FileInterface_T &reader, int row, int total,
                     int before)
{
    // The block takes six rows, from the given row to row + 5. The Setup sheet starts it at row 7
    // and goes on at row 13; the function sheets start it at row 1 and their data at row 8. A
    // further row here would have to be matched in both.
    const int decimals = GetDecimalsSetting();
    workbook.SetCellText(row, 1, "Period length");
    workbook.SetCellText(row, 2, PeriodLengthText(reader, before));
    workbook.SetCellText(row, 3, "H:M:S.mS");
    // The counts are whole numbers, so the format without decimals is set before them and the
    // one-decimal format is set again afterwards for the levels that follow.
    workbook.SetDecimals("0", decimals);
    workbook.SetCellText(row + 1, 1, "Total number of periods");
    workbook.SetCellNumber(row + 1, 2, total);
    workbook.SetCellText(row + 2, 1, "Number of periods before trigger");
    workbook.SetCellNumber(row + 2, 2, before);
    workbook.SetCellText(row + 3, 1, "Number of periods after trigger");
    // The trigger period itself is counted as after the trigger: 22 periods with 2 before give 20,
    // numbered 0 to 19.
    workbook.SetCellNumber(row + 3, 2, total - before);
    workbook.SetDecimals("0.0", decimals);
    vex_time_t trigger;
    reader.GetMeasTrigTime(trigger, true);
    workbook.SetCellText(row + 4, 1, "Trig time");
    workbook.SetCellText(row + 4, 2, trigTimeText(trigger));
    workbook.SetCellText(row + 4, 3, "Y-Mo-D H:M:S.mS");
    dur_t duration;
    reader.GetMeasDuration(duration);
    workbook.SetCellText(row + 5, 1, "Measurement effective duration");
    workbook.SetCellText(row + 5, 2, UnpaddedDurationText(duration));
    workbook.SetCellText(row + 5, 3, "H:M:S.mS");
}

} // namespace

void LevelReportConvert::WritePeriodInfo(CGenericWorkBook *workbooks, int channelIndex, int type)
{
    CGenericWorkBook &workbook = workbooks[channelIndex];
    // FFT and pure-tone reports have no periods, so they get their column captions here instead of
    // the period block. The caption rows, 1 and 3, go with the data rows 3 and 5 chosen in
    // WriteFunctionSheet.
    if (type == kFftReport) {
        workbook.SetCellText(1, 1, "Freq");
        workbook.SetCellText(1, 2, "Autospectrum");
        return;
    }
    if (type == kPureToneReport) {
        // The order is that of the nine values the reader delivers for each tone;
        // WriteFunctionSheet writes value n to column n + 1 without looking at the captions.
        static const char *const kCaptions[] = {"Freq", "DeltaFreq", "LG",       "LT",  "LTA",
                                                "KT",   "DeltaL",    "DeltaLFG", "LTFG"};
        for (int column = 1; column <= 9; ++column)
            workbook.SetCellText(3, column, kCaptions[column - 1]);
        return;
    }
    int periods = 0;
    int before = 0;
    m_pReader->GetMeas_nPrds(periods);
    m_pReader->GetMeasPrdsBfTrig(before);
    writePeriodRows(workbook, *m_pReader, 1, periods, before);
}

void LevelReportConvert::WriteSetupSheet(CGenericWorkBook &workbook, const ReportLayout &layout, int kind)
{
    // Every item has a fixed row. A part that does not apply leaves its rows empty and moves
    // nothing up: an FFT report has rows 5 to 12 blank and still shows the full scale in row 13.
    const int decimals = GetDecimalsSetting();
    if (kind == WorkBookText) {
        workbook.SetCellText(1, 1, "Delimiter: ");
        workbook.SetCellText(1, 2, workbook.m_Separator);
    }
    workbook.SetCellText(2, 1, "File version");
    workbook.SetCellText(2, 2, GetFileVersionStamp());
    workbook.SetCellText(3, 1, "Filename");
    workbook.SetCellText(3, 2, m_FileName + " (" + m_MeasName + ")");
    workbook.SetCellText(4, 1, "Report type");
    workbook.SetCellText(4, 2, m_ReportName);
    if (layout.type != kFftReport && layout.type != kPureToneReport) {
        workbook.SetCellText(5, 1, "Bandwidth");
        workbook.SetCellText(5, 2, bandwidthText(layout.banded, layout.bandwidth));
        workbook.SetCellText(6, 1, "Frequency range");
        // The lower and upper limits are band indexes for these two bandwidths, so the range is
        // written with the names of the bands, not with the numbers.
        if (layout.banded && (layout.bandwidth == 1 || layout.bandwidth == 2)) {
            workbook.SetCellText(6, 2,
                                 std::string(BandName(layout.bandwidth, layout.lowerBand)) + " - " +
                                     BandName(layout.bandwidth, layout.upperBand));
        } else {
            char range[64];
            std::snprintf(range, sizeof range, "%d - %d Hz", layout.lowerBand, layout.upperBand);
            workbook.SetCellText(6, 2, range);
        }
        writePeriodRows(workbook, *m_pReader, 7, layout.periods, layout.before);
    }
    // Every report type writes its levels with one decimal, also FFT and pure-tone reports
    // that have no period block to set it.
    workbook.SetDecimals("0.0", decimals);
    // The calls below are not tested for failure; a value the reader leaves alone is written as 0.
    float fullscale = 0;
    float sensitivity = 0;
    m_pReader->GetMeasFullscale(fullscale);
    m_pReader->GetMeasSens(sensitivity);
    workbook.SetCellText(13, 1, "Full scale");
    workbook.SetCellNumber(13, 2, fullscale);
    workbook.SetCellText(13, 3, "dB");
    workbook.SetCellText(14, 1, "Sensitivity");
    workbook.SetCellNumber(14, 2, sensitivity);
    workbook.SetCellText(14, 3, "dB");

    float frequency = 0;
    float distortion = 0;
    float level = 0;
    m_pReader->GetMeasAudioMeterCalibrationValues(frequency, distortion, level);
    // Zero stands for no calibration values, which is also what remains when the reader sets
    // nothing. The whole block is then left out.
    if (frequency == 0.0f)
        return;
    workbook.SetCellText(16, 1, "Audiometer calibration values");
    workbook.SetCellText(18, 1, "Frequency");
    // Values near -1 and -2 are markers and not frequencies: below and above the range shown in
    // the text. They are compared with a tolerance of 0.01 because they arrive as floats.
    if (frequency >= -1.01f && frequency <= -0.99f)
        workbook.SetCellText(18, 2, "<20.0");
    else if (frequency >= -2.01f && frequency <= -1.99f)
        workbook.SetCellText(18, 2, ">17766.0");
    else
        workbook.SetCellNumber(18, 2, frequency);
    workbook.SetCellText(18, 3, "Hz");
    workbook.SetCellText(19, 1, "Distortion");
    // Here -1 marks a distortion without a value, shown as a dash.
    if (distortion >= -1.01f && distortion <= -0.99f)
        workbook.SetCellText(19, 2, "-");
    else
        workbook.SetCellNumber(19, 2, distortion);
    workbook.SetCellText(19, 3, "%");
    workbook.SetCellText(20, 1, "LZEq");
    workbook.SetCellNumber(20, 2, level);
    workbook.SetCellText(20, 3, "dB");
}

void LevelReportConvert::WriteFunctionSheet(CGenericWorkBook &workbook, const ReportLayout &layout,
                                            const CFunction &function, int sheetsBefore,
                                            ui::BusyIndication *progress)
{
    const int decimals = GetDecimalsSetting();
    // The caption is taken from the end of the list, so WriteReport must add this function's text
    // before it calls here.
    const std::string text = layout.functionTexts.back();
    std::vector<float> values;

    if (function.m_Function == kPureToneFunction) {
        // The tonal adjustment of the first tone heads the sheet.
        workbook.SetCellText(1, 1, "KT=");
        int tones = 0;
        m_pReader->GetMeas_nPureTones(tones);
        m_pReader->SetFunction(function);
        if (tones > 0) {
            // Nine floats belong to each tone, one for each caption in WritePeriodInfo. The buffer
            // is sized for all tones although only the first is used here.
            values.assign(static_cast<std::size_t>(tones) * 9, 0.0f);
            if (m_pReader->LoadData(0, 1, values.data(), static_cast<int>(values.size() * sizeof(float)),
                                    nullptr, false) == 0) {
                workbook.SetDecimals("0.0", decimals);
                // Index 5 is the sixth value of the first tone, the one that stands under the
                // caption "KT" in the table.
                workbook.SetCellNumber(1, 2, values[5]);
            }
        }
    }

    WritePeriodInfo(m_WorkBooks.data(), layout.channel - 1, layout.type);
    // First free row below what WritePeriodInfo wrote: FFT captions are in row 1, pure-tone
    // captions in row 3, and the period block ends in row 6.
    const int first = layout.type == kFftReport ? 3 : layout.type == kPureToneReport ? 5 : 8;
    workbook.SetDecimals("0.0", decimals);

    if (function.m_Function == kFftFunction) {
        int lines = 0;
        m_pReader->GetMeas_nFFT_Lines(lines);
        if (lines <= 0)
            return;
        m_pReader->SetFunction(function);
        // The reader keeps its frequency window between calls, so it is set to all lines, from
        // index 0, before loading. The buffer holds exactly one value per line.
        m_pReader->m_FirstFrqInx = 0;
        m_pReader->Set_nFrqs(lines);
        values.assign(static_cast<std::size_t>(lines), 0.0f);
        if (m_pReader->LoadData(0, 1, values.data(), static_cast<int>(values.size() * sizeof(float)), nullptr,
                                false) != 0)
            return;
        for (int line = 0; line < lines; ++line) {
            std::string lineText;
            m_pReader->GetFFT_LineStr(lineText, line);
            workbook.SetCellText(first + line, 1, lineText);
            workbook.SetCellNumber(first + line, 2, values[line]);
        }
        return;
    }

    if (function.m_Function == kPureToneFunction) {
        int tones = 0;
        m_pReader->GetMeas_nPureTones(tones);
        if (tones <= 0)
            return;
        m_pReader->SetFunction(function);
        // The tones are loaded again for the table; the load at the top served only the KT cell,
        // and its failure does not stop the sheet.
        values.assign(static_cast<std::size_t>(tones) * 9, 0.0f);
        if (m_pReader->LoadData(0, 1, values.data(), static_cast<int>(values.size() * sizeof(float)), nullptr,
                                false) != 0)
            return;
        for (int tone = 0; tone < tones; ++tone) {
            // The values lie tone after tone: tone 2, column 6 is values[2 * 9 + 5] = values[23].
            for (int column = 1; column <= 9; ++column)
                workbook.SetCellNumber(first + tone, column,
                                       values[static_cast<std::size_t>(tone) * 9 + column - 1]);
        }
        return;
    }

    // Both lower limits of 1 keep the divisor of the bar's formula from becoming zero. The long
    // long period count makes the whole product 64 bits wide, so many sheets of many periods do
    // not overflow it.
    const int functionCount = std::max<int>(1, static_cast<int>(layout.functions.size()));
    const long long periodsForBar = std::max(1, layout.periods);
    ProgressBar bar(progress);

    if (function.m_Network == kBandedNetwork) {
        m_pReader->SetDataType(function.m_Function);
        m_pReader->SetTimecon(function.m_Timecon);
        // The window starts at the lowest band and covers bandCount bands, which WriteReport may
        // have cut. Columns and buffer use the same count, so the three stay in step.
        m_pReader->m_FirstFrqInx = layout.lowerBand;
        m_pReader->Set_nFrqs(layout.bandCount);
        workbook.SetCellText(first, 4, text);
        WritePeriodCaptions(workbook, first + 1, layout.type);
        for (int band = 0; band < layout.bandCount; ++band)
            workbook.SetCellText(first + 1, 4 + band, BandName(layout.bandwidth, layout.lowerBand + band));
        for (int period = 0; period < layout.periods; ++period) {
            const int row = first + 2 + period;
            WritePeriodColumns(workbook, *m_pReader, row, period, layout);
            // One load per period fills one row. The reader wants the period counted from the
            // trigger here, while the time in column 2 is looked up by the number counted from the
            // start of the file.
            LoadOrMissing(values, static_cast<std::size_t>(layout.bandCount), [&](float *buffer, int bytes) {
                return m_pReader->LoadFrq(period - layout.before, 1, buffer, bytes, false);
            });
            for (int band = 0; band < layout.bandCount; ++band)
                workbook.SetCellNumber(row, 4 + band, values[band]);
            // Sheets make up the first 80 steps of the bar. With one sheet before, 100 periods,
            // period 50 and two functions this is (100 + 50) * 80 / 200 = 60.
            bar.set((sheetsBefore * periodsForBar + period) * 80 / (functionCount * periodsForBar));
        }
        return;
    }

    // A function whose network is neither banded nor broadband keeps a sheet with the period block
    // alone.
    if (isBroadbandNetwork(function.m_Network)) {
        m_pReader->SetDataType(function.m_Function);
        m_pReader->SetNetwork(function.m_Network);
        m_pReader->SetTimecon(function.m_Timecon);
        workbook.SetCellText(first, 4, text);
        WritePeriodCaptions(workbook, first + 1, layout.type);
        // Read in blocks, so that the memory does not grow with the periods.
        for (int period = 0; period < layout.periods; ++period) {
            if (period % kValueBlockPeriods == 0) {
                // The last block may be shorter: 5000 periods are read as 4096 and then 904.
                const int count = std::min(kValueBlockPeriods, layout.periods - period);
                LoadOrMissing(values, static_cast<std::size_t>(count), [&](float *buffer, int bytes) {
                    return m_pReader->LoadNetwork(period - layout.before, count, buffer, bytes);
                });
            }
            const int row = first + 2 + period;
            WritePeriodColumns(workbook, *m_pReader, row, period, layout);
            // The remainder gives the place within the current block: period 4100 is values[4] of
            // the second block.
            workbook.SetCellNumber(row, 4, values[static_cast<std::size_t>(period % kValueBlockPeriods)]);
        }
    }
}

// Expects the report object to be selected and m_ReportName to be set, as WriteChannel does.
// Failing to read the channel, the function count or a function record gives 0, and so does
// running out of memory; other exceptions give 1, so that the sheets written so far are saved.
int LevelReportConvert::WriteReport(int kind, int type, int channel, ui::BusyIndication *progress,
                                    int channelCount, int fileClass)
{
    CGenericWorkBook &workbook = m_WorkBooks[channel - 1];
    ReportLayout layout;
    layout.kind = kind;
    layout.type = static_cast<int16_t>(type);
    layout.channel = channel;

    int result = m_pReader->SetChannel(channel);
    if (failed(result)) {
        ShowReaderError("Error %d setting Ch. No.", result);
        return 0;
    }

    // The channel goes into the name only when the file has several, for example "Ch2-EVENT3",
    // which keeps the names of their workbooks apart.
    m_MeasName = ComposeMeasName(
        *m_pReader, channelCount > 1 ? "Ch" + std::to_string(channel) + "-" + m_ReportName : m_ReportName,
        false);
    workbook.m_BaseName = m_MeasName;
    if (progress != nullptr)
        progress->setMessage(m_MeasName);

    m_pReader->SetDataFormat(2);
    m_pReader->SetXferFormat(1);
    m_pReader->GetMeas_nPrds(layout.filePeriods);
    m_pReader->GetMeasPrdsBfTrig(layout.before);
    // A negative count becomes 0, so the period loops do not run. filePeriods keeps the number as
    // read, also when periods is cut below.
    layout.periods = std::max(0, layout.filePeriods);
    // Excel versions before 12 have sheets of 65536 rows and 256 columns. Text output and later
    // versions are not cut.
    const bool oldSpreadsheet = kind != WorkBookText && workbook.m_ExcelVersion < 12.0f;
    if (oldSpreadsheet && layout.periods > 65535) {
        ShowMessageId(IDS_TOO_MANY_PERIODS);
        layout.periods = 65535;
    }

    // Whether the report has bands is told by the success of this call, not by the bandwidth
    // value.
    layout.banded = m_pReader->GetMeasBandwidth(layout.bandwidth) == 0;
    m_pReader->GetMeasLowerFrq(layout.lowerBand);
    m_pReader->GetMeasUpperFrq(layout.upperBand);
    // Both limits belong to the range, hence the + 1: bands 3 to 12 are 10 bands. Limits in the
    // wrong order still give one band.
    layout.bandCount = layout.banded ? std::max(1, layout.upperBand - layout.lowerBand + 1) : 1;
    if (oldSpreadsheet && layout.bandCount > 245) {
        ShowMessageId(IDS_TOO_MANY_FREQUENCIES);
        // Three period columns come before the bands, so 245 bands end in column 248.
        layout.bandCount = 245;
    }
    dur_t duration;
    m_pReader->GetMeasDuration(duration);
    // Made once here, because a GLOBEVENT report repeats it in every period row.
    layout.durationText = DurationText(duration);

    int functionCount = 0;
    result = m_pReader->GetMeas_nFunctions(functionCount);
    if (failed(result)) {
        ShowReaderError("Error %d getting no. of functions", result);
        return 0;
    }
    std::vector<float> percentiles;
    m_pReader->GetMeasPercVals(percentiles);

    try {
        const bool hasSummary = layout.type != kFftReport && layout.type != kPureToneReport;
        workbook.InsertSheets(1, 1);
        workbook.SetSheetName(1, "Setup");
        if (hasSummary) {
            // The Summary sheet gets its place now, before the function sheets, but is filled
            // after the loop, when the layout lists all functions.
            workbook.InsertSheets(2, 1);
            workbook.SetSheetName(2, "Summary");
        }
        workbook.SelectSheet(1);
        WriteSetupSheet(workbook, layout, kind);

        // The next free sheet position, counted from 1. It and sheetsWritten advance only for
        // functions that get a sheet, so neither can be replaced by the loop index.
        int sheet = hasSummary ? 3 : 2;
        int sheetsWritten = 0;
        for (int i = 0; i < functionCount; ++i) {
            SetBusyPosition(progress, i * 80 / functionCount);
            FIP_DATA_TYPE_T record;
            result = m_pReader->GetMeasFunction(record, i);
            // The record is looked at only after it was read: a failed read holds no codes.
            if (failed(result)) {
                ShowReaderError("Error %d getting function", result);
                // Gives up the whole workbook, including the function sheets already written.
                return 0;
            }
            const CFunction function(record);
            // Functions without a sheet of their own are listed too, so this must stay ahead of
            // the hasNoSheet test. The text added next is the one WriteFunctionSheet takes from
            // the end of the list.
            layout.functions.push_back(record);
            layout.functionTexts.push_back(function.ToString(&percentiles, nullptr, true, 0));
            if (hasNoSheet(function.m_Function))
                continue;
            workbook.InsertSheets(sheet, 1);
            workbook.SetSheetName(sheet, layout.functionTexts.back());
            workbook.SelectSheet(sheet);
            WriteFunctionSheet(workbook, layout, function, sheetsWritten, progress);
            ++sheet;
            ++sheetsWritten;
        }

        if (hasSummary)
            WriteSummarySheet(workbook, layout, progress);
        workbook.SelectSheet(1);
    } catch (const std::bad_alloc &) {
        // Without memory for its values the report is not saved.
        vexlog::WriteCaught("convert", "writing the report");
        return 0;
    } catch (...) {
        vexlog::WriteCaught("convert", "writing the report");
        // Save what was written so far.
        return 1;
    }
    return 1;
}

// Looks in three places: the kept texts, which run from period 0 without gaps; one block that is
// replaced as the index moves on; and a single text for an index outside the periods. The view
// returned is good only until the next call.
std::string_view PeriodTimeTexts::Get(const FileInterface_T &reader, int index, int periods)
{
    if (index >= 0 && index < periods) {
        if (m_Kept.first < 0) {
            // Room for the kept texts at once ("(2026-03-14 00:00:00.000)" each).
            m_Kept.first = 0;
            // Filling stops once kKeptBytes is reached, which may happen in the middle of a block,
            // so room for one more block is added. Each usual text takes 25 characters.
            const std::size_t kept = std::min<std::size_t>(static_cast<std::size_t>(periods), kKeptBytes / 25 + kBlockPeriods);
            m_Kept.texts.reserve(kept * 25);
            m_Kept.ends.reserve(kept);
        }
        // The kept texts grow, a block at a time, while they take little.
        while (index >= m_Kept.count() && m_Kept.texts.size() < kKeptBytes && m_Kept.count() < periods)
            fill(reader, m_Kept.count(), std::min(kBlockPeriods, periods - m_Kept.count()), m_Kept);
        if (index < m_Kept.count())
            return m_Kept.at(index);
        // Rounds down to the start of the block: if a block had 100 periods, index 250 would give
        // 200. Rows asked for in order then refill the block once per block, not once per row.
        const int first = index / kBlockPeriods * kBlockPeriods;
        if (first != m_Block.first) {
            m_Block.texts.clear();
            m_Block.ends.clear();
            m_Block.first = first;
            fill(reader, first, std::min(kBlockPeriods, periods - first), m_Block);
        }
        return m_Block.at(index);
    }
    // The caller's index is outside the known periods, so its text is made alone and does not
    // disturb either cache.
    m_One = report::PeriodTime(reader, index);
    return m_One;
}

void PeriodTimeTexts::fill(const FileInterface_T &reader, int first, int count, Texts &to)
{
    // Holds no time yet for the first period of a run; FormatPeriodTimeAfter does not read it as
    // long as the previous text is null.
    vex_time_t previous;
    char text[64];
    for (int p = first; p < first + count; ++p) {
        // A period whose time cannot be read shows zeros, never its neighbour's time.
        vex_time_t time;
        reader.Prd2AbsTime(time, p);
        // Each text after the first of the run is made from the previous period's.
        const std::size_t previousStart = to.ends.size() > 1 ? to.ends[to.ends.size() - 2] : 0;
        const char *previousText = p == first ? nullptr : to.texts.data() + previousStart;
        // The new text is made in the local buffer before append runs. That order matters, because
        // previousText points into the string, which append may move.
        to.texts.append(text, report::FormatPeriodTimeAfter(time, previous, previousText, text));
        // End offsets are stored because a text from the snprintf fallback need not be 25
        // characters long.
        to.ends.push_back(static_cast<uint32_t>(to.texts.size()));
        previous = time;
    }
}

} // namespace convert
