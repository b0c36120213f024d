#pragma once

// The level-report family: the report and statistics workbooks of the report objects of files
// read through the measurement-file reader (instrument types 7, 10, 11 and 12, and the items of
// a Vex423 project file). It also keeps the entries of the other reader families under their
// known names, each a forward to its family's class.
//
// @code
//   Vex421Convert converter;
//   // GLOBAL report (type 0) of "/data/m.vbf" as text sheets, from a measurement file (class 1)
//   std::string results = converter.Convert("/data", "m.vbf", 0, 0, WorkBookText, 1);
//   CMultiArray list(results);   // one ConversionResult per saved workbook
// @endcode
//
// One object serves one request at a time: Convert reads through the request's reader, writes
// one workbook per channel and lets go of the reader before it returns, on every way out.
// Failures are shown through ShowMessage; the entry points return the list text of what was
// saved. The report workbook (Setup, Summary, one sheet per function) is written by WriteReport
// (report.cpp, summary.cpp), the statistics workbook by WriteStatistics (statistics.cpp).

#include "common/fileid.h"
#include "convert/conversionrequest.h"
#include "convert/converterhelpers.h"
#include "convert/workbook/genericworkbook.h"
#include "platform/measreader/measreader.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class CProgressWnd;

class Vex421Convert {
public:
    Vex421Convert();
    virtual ~Vex421Convert();
    Vex421Convert(const Vex421Convert &) = delete;
    Vex421Convert &operator=(const Vex421Convert &) = delete;

    /// Converts one report object of a file into a report and a statistics workbook for every
    /// channel that holds it.
    ///
    /// @param folder     folder of the file (trailing '/' are removed)
    /// @param file       the file's name in @p folder
    /// @param type       report-object type (index of g_ReportTypeNames)
    /// @param index      zero-based object index (types 7, 13 and 14 only; else 0 is used)
    /// @param kind       WorkBookExcel or WorkBookText
    /// @param fileClass  the driver's file class (1 measurement file, 7 project item); passed on
    /// @return list text, one ConversionResult per saved workbook; empty when nothing was saved
    std::string Convert(const std::string &folder, const std::string &file, int type, int index, int kind,
                        int fileClass);
    /// Convert of the request's file, read through the request's reader.
    std::string Convert(const ConversionRequest &request, int type, int index, int fileClass);

    /// Writes the report workbook of the selected report object of @p channel.
    ///
    /// @return 1 when the workbook is to be saved (also after a failure half way), 0 when not
    int WriteReport(int kind, int type, int channel, CProgressWnd *progress, int channelCount, int fileClass);
    /// Writes the period block (period length, counts, trigger time, duration) at the top of the
    /// current sheet of workbook @p channelIndex (0-based).
    void WritePeriodInfo(CGenericWorkBook *workbooks, int channelIndex, int type);
    /// Writes the statistics workbook (one sheet of level-distribution classes per period).
    ///
    /// @return 1 when @p workbook was filled and is to be saved, 0 when there is nothing to write
    int WriteStatistics(int kind, CGenericWorkBook &workbook, int type, int channel, CProgressWnd *progress,
                        int channelCount);
    /// Writes the statistics sheet of period @p period (0-based) at sheet position period + 1.
    void WriteDistribution(int before, int period, int classCount, int bandCount, int firstBand,
                           const std::vector<CFunction> &functions, CGenericWorkBook &workbook);

    /// Name of the report object being converted ("GLOBAL", "EVENT3").
    std::string m_ReportName;
    /// Measurement name composed from the reader's name parts by the report writers.
    std::string m_MeasName;
    /// The file argument of the current request.
    std::string m_FileName;
    /// The reader of the current request (the request owns it); null between requests.
    FileInterface_T *m_pReader = nullptr;
    /// One workbook per channel (index 0..3 for channels 1..4).
    std::array<CGenericWorkBook, kWorkBookChannels> m_WorkBooks;
    /// Report-object list of the selected channel.
    FIP_A_OBJ_T m_AObjs[kMaxReportObjects];

    /// What a report reads once and its sheet writers share (report_p.h).
    struct ReportLayout;

    // ---- the other families' entries ---------------------------------------------------------
    // Each opens a request and hands it to its family's class (buildingacoustics/
    // buildingacousticsconvert.h, power/powerconvert.h); the measurement-mode argument of the
    // result measurements is not used.

    /// A whole building-acoustics project as one workbook "<name>_423".
    std::string ConvertBuildingAcoustics(const std::string &folder, const std::string &file, int kind);
    /// One item of a building-acoustics project as its own workbook.
    std::string ConvertBAObject(const std::string &folder, const std::string &file, int type, int mode,
                                int kind, int channel);
    /// A reverberation measurement as "<name>_Reverberation".
    std::string ConvertReverberation(const std::string &folder, const std::string &file, int type, int mode,
                                     int kind);
    /// A building-acoustics measurement file (survey and/or engineering method).
    std::string ConvertBASurvey(const std::string &folder, const std::string &file, int mode, int kind);
    /// A sound-power, FFT or STIPA measurement as "<name>_Power", "<name>_FFT", "<name>_STIPA".
    std::string ConvertPower(const std::string &folder, const std::string &file, int type, int mode, int kind);
    std::string ConvertFFT(const std::string &folder, const std::string &file, int type, int mode, int kind);
    std::string ConvertSTIPA(const std::string &folder, const std::string &file, int type, int mode, int kind);
    /// The overviews of those families over @p files, saved in @p folder.
    std::string MakeBAOverview(const FileIdList &files, const std::string &folder, int kind, int type);
    std::string MakeReverberationOverview(const FileIdList &files, const std::string &folder, int kind, int type);
    std::string MakeFFTOverview(const FileIdList &files, const std::string &folder, int kind, int type);
    std::string MakeSTIPAOverview(const FileIdList &files, const std::string &folder, int kind, int type);

private:
    void WriteSetupSheet(CGenericWorkBook &workbook, const ReportLayout &layout, int kind);
    void WriteFunctionSheet(CGenericWorkBook &workbook, const ReportLayout &layout, const CFunction &function,
                            int sheetsBefore, CProgressWnd *progress);
    void WriteSummarySheet(CGenericWorkBook &workbook, const ReportLayout &layout, CProgressWnd *progress);
};
