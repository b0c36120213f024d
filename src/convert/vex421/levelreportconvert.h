#pragma once

// The level-report family: the report and statistics workbooks of one report object of a file
// read through the measurement-file reader (instrument types 7, 10, 11 and 12, and the items of
// a Vex423 project file). One object serves one conversion of one report object: it holds that
// run's state (the report's name, a workbook per channel, the channel's object list) and reads
// through the request's reader. Convert() converts what the request names: a measurement
// file's profile and global report, every object of a project file, or one project item, each
// by an object of its own.
//
// @code
//   std::optional<ConversionRequest> request = OpenConversionRequest("/data", "m.vbf", WorkBookText);
//   if (request) {
//       LevelReportConvert run(*request);
//       std::vector<std::string> saved = run.Convert(7, 2, 1);   // EVENT3 of a measurement file
//                                                    // (class 1): one ConversionResult per workbook
//       run.ReportName();                             // "EVENT3"
//   }
// @endcode
//
// Failures are shown through ShowMessage; Convert returns what was saved, one ConversionResult
// text per workbook. The
// report workbook (Setup, Summary, one sheet per function) is written by WriteReport
// (report.cpp, summary.cpp), the statistics workbook by WriteStatistics (statistics.cpp).

#include "convert/converterrun.h"
#include "convert/workbook/genericworkbook.h"
#include "platform/measreader/measreader.h"

#include <array>
#include <string>
#include <vector>

namespace ui {
class BusyIndication;
}

namespace convert {

class ConversionWorkBooks;

class LevelReportConvert : public ConverterRun {
public:
    explicit LevelReportConvert(const ConversionRequest &request);

    /// Converts what the request names, each report object by a LevelReportConvert of its own:
    /// the request's project item; every object of every channel of a project file, in the
    /// order the channels first list them; else the profile (object 6) and then the global
    /// report (object 0) of a measurement file. A file none of whose channels holds report
    /// objects says so.
    ///
    /// @return the ConversionResult of every saved workbook, in order; empty when nothing was
    ///         saved
    std::vector<std::string> Convert() override;

    /// Converts one report object of the request's file into a report and a statistics workbook
    /// for every channel that holds it.
    ///
    /// @param type       report-object type (index of g_ReportTypeNames)
    /// @param index      zero-based object index (types 7, 13 and 14 only; else 0 is used)
    /// @param fileClass  the driver's file class (1 measurement file, 7 project item); passed on
    /// @return the ConversionResult of every saved workbook, in order; empty when nothing was
    ///         saved
    std::vector<std::string> Convert(int type, int index, int fileClass);

    /// Name of the report object converted ("GLOBAL", "EVENT3"); empty before Convert.
    const std::string &ReportName() const { return m_ReportName; }

    /// Writes the report workbook of the selected report object of @p channel.
    ///
    /// @return 1 when the workbook is to be saved (also after a failure half way), 0 when not
    int WriteReport(int kind, int type, int channel, ui::BusyIndication *progress, int channelCount,
                    int fileClass);
    /// Writes the period block (period length, counts, trigger time, duration) at the top of the
    /// current sheet of workbook @p channelIndex (0-based).
    void WritePeriodInfo(CGenericWorkBook *workbooks, int channelIndex, int type);
    /// Writes the statistics workbook (one sheet of level-distribution classes per period).
    ///
    /// @return 1 when @p workbook was filled and is to be saved, 0 when there is nothing to write
    int WriteStatistics(int kind, CGenericWorkBook &workbook, int type, int channel,
                        ui::BusyIndication *progress, int channelCount);
    /// Writes the statistics sheet of period @p period (0-based) at sheet position period + 1.
    void WriteDistribution(int before, int period, int classCount, int bandCount, int firstBand,
                           const std::vector<CFunction> &functions, CGenericWorkBook &workbook);

    /// What a report reads once and its sheet writers share (report_p.h).
    struct ReportLayout;

private:
    /// The report and the statistics workbook of one channel, each saved when written
    /// (Convert(type, index, fileClass)); a channel that does not hold the object writes nothing.
    void WriteChannel(ConversionWorkBooks &books, CGenericWorkBook &workbook, int objectType, int index,
                      int channel, ui::BusyIndication &busy, int channelCount, int fileClass);
    void WriteSetupSheet(CGenericWorkBook &workbook, const ReportLayout &layout, int kind);
    void WriteFunctionSheet(CGenericWorkBook &workbook, const ReportLayout &layout, const CFunction &function,
                            int sheetsBefore, ui::BusyIndication *progress);
    void WriteSummarySheet(CGenericWorkBook &workbook, const ReportLayout &layout,
                           ui::BusyIndication *progress);

    /// Name of the report object being converted, in sheet and file names.
    std::string m_ReportName;
    /// One workbook per channel (index 0..3 for channels 1..4).
    std::array<CGenericWorkBook, kWorkBookChannels> m_WorkBooks;
    /// Report-object list of the selected channel.
    FIP_A_OBJ_T m_AObjs[kMaxReportObjects]{};
};

} // namespace convert
