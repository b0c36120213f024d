#pragma once

// The converter of every measurement file read through the measurement-file reader (instrument
// types 7, 10, 11 and 12, and the items of a Vex423 project file).
//
// @code
//   Vex421Convert converter;
//   // GLOBAL report (type 0) of "/data/m.vbf" as text sheets, from a measurement file (class 1)
//   std::string results = converter.Convert("/data", "m.vbf", 0, 0, WorkBookText, 1);
//   CMultiArray list(results);   // one ConversionResult per saved workbook
// @endcode
//
// One object serves one request at a time: an entry point opens the reader, writes one workbook
// per channel and deletes the reader before it returns, on every way out. Failures are shown
// through ShowMessage; the entry points return the list text of what was saved.
//
// The report workbook (Setup, Summary, one sheet per function) is written by WriteReport
// (report.cpp, summary.cpp), the statistics workbook by WriteStatistics (statistics.cpp). The
// other families of the class (reverberation, sound power, building acoustics, FFT, STIPA) add
// their own entry points and reuse the request skeleton of convertersession.h.

#include "common/fileid.h"
#include "convert/conversionrequest.h"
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

    // ---- building acoustics and reverberation (convert/buildingacoustics) --------------------
    // Sheet positions ("sheet") count from 1; a sheet counter is read and advanced by one per
    // sheet written. "kind" is a WorkBookKind. Unnamed int arguments are not used.

    /// Converts a whole building-acoustics project into one workbook "<name>_423": Setup,
    /// Correction, and the room, reverberation, background-noise and rating sheets.
    ///
    /// @return the saved workbook's ConversionResult text; empty when nothing was saved
    std::string ConvertBuildingAcoustics(const std::string &folder, const std::string &file, int kind);
    std::string ConvertBuildingAcoustics(const ConversionRequest &request);
    /// Converts one item of a building-acoustics project into its own workbook.
    ///
    /// @param type     report-object type (16-bit)
    /// @param mode     2 (building acoustics) or 5; other modes are refused
    /// @param channel  -1 every present channel, else one 0-based channel index
    std::string ConvertBAObject(const std::string &folder, const std::string &file, int type, int mode,
                                int kind, int channel);
    std::string ConvertBAObject(const ConversionRequest &request, int type, int mode, int channel);
    /// Writes the sheets of the selected channel's report object @p type (see baproject.cpp).
    void WriteRoomSheets(CGenericWorkBook &workbook, int &sheet, int type, int mode, int channelIndex,
                         int kind);
    void WriteBASetup(CGenericWorkBook &workbook, int sheet, const std::string &name, int, int kind);
    void WriteBACorrection(CGenericWorkBook &workbook, int sheet, int, const std::string &name, int kind);
    /// Loads @p count values of @p function and writes them after @p label in row @p row + 1,
    /// from column 2 on; nothing when the load fails.
    void WriteFunctionRow(CGenericWorkBook &workbook, int count, const CFunction &function, int row,
                          const std::string &label);
    /// As WriteFunctionRow, leaving the room sheets' "Status" columns empty (none with
    /// OptionKalder).
    void WriteFunctionRowSpaced(CGenericWorkBook &workbook, int count, const CFunction &function, int row,
                                const std::string &label);

    /// Room-level sheet of band function @p function (sending or receiving room).
    void WriteSendingRoom(CGenericWorkBook &workbook, int sheet, const std::string &name, int, int kind,
                          const CFunction &function);
    /// Background-noise sheet.
    void WriteReceivingRoom(CGenericWorkBook &workbook, int sheet, const std::string &name, int, int kind);
    /// Sheet "Reverberation": the primary and the secondary reverberation-time tables.
    void WriteReverberation(CGenericWorkBook &workbook, int sheet, int kind, int);
    /// One reverberation-time table (function code 23 or 24) on the current sheet from @p row.
    void WriteReverberationTable(CGenericWorkBook &workbook, int sheet, int &row, const std::string &title,
                                 int kind, int functionCode, int);
    /// Rating sheet: measured spectrum, shifted reference curve, single number, adaptation terms.
    void WriteRating(CGenericWorkBook &workbook, int sheet, const std::string &name, int, int kind);

    /// Converts a reverberation measurement into "<name>_Reverberation": Setup, the reverberation
    /// sheets and one decay-history sheet per function of each PROFILE object.
    std::string ConvertReverberation(const std::string &folder, const std::string &file, int type, int mode,
                                     int kind);
    std::string ConvertReverberation(const ConversionRequest &request);
    void WriteReverberationSetup(CGenericWorkBook &workbook, int sheet, const std::string &name, int,
                                 int kind);
    void AddReverberationSheet(CGenericWorkBook &workbook, int &sheet, int, int, int kind);
    /// One history sheet per function of the selected PROFILE object, each inserted at sheet 2.
    void WriteReverberationHistory(CGenericWorkBook &workbook, int sheet, int type, int mode, int kind);

    /// Converts a building-acoustics measurement file (survey and/or engineering method).
    std::string ConvertBASurvey(const std::string &folder, const std::string &file, int mode, int kind);
    std::string ConvertBASurvey(const ConversionRequest &request, int mode);
    void WriteBASurveySetup(CGenericWorkBook &workbook, int sheet, const std::string &name, int, int kind,
                            const std::string &measType);
    void AddSurveySheet(CGenericWorkBook &workbook, int &sheet, int mode, int kind,
                        const std::string &measType);
    void AddEngineeringSheet(CGenericWorkBook &workbook, int &sheet, int mode, int kind,
                             const std::string &measType);
    void CreateSurveySheet(CGenericWorkBook &workbook, int sheet, int kind, int, const std::string &measType);
    void CreateEngineeringSheet(CGenericWorkBook &workbook, int sheet, int kind, int,
                                const std::string &measType);
    /// The octave-band survey table on the current sheet from @p row.
    void WriteSurveyData(CGenericWorkBook &workbook, int sheet, int &row, const std::string &title, int kind,
                         int, const std::string &measType);
    /// The third-octave engineering table on the current sheet from @p row.
    void WriteEngineeringData(CGenericWorkBook &workbook, int sheet, int &row, const std::string &title,
                              int kind, int, const std::string &measType);

    /// Builds the building-acoustics overview "BA(Overview)_<date>" over @p files, one row per
    /// file of the first file's measurement type and band range.
    ///
    /// @param type  the files' instrument type; not used
    /// @return the saved workbook's ConversionResult text; empty when the first file's
    ///         measurement type is not a method and an excitation
    /// @note Errors of the save itself reach the caller.
    std::string MakeBAOverview(const FileIdList &files, const std::string &folder, int kind, int type);

    // ---- sound power, FFT and STIPA (convert/power) -----------------------------------------
    // Each conversion writes one workbook "<name>_Power", "<name>_FFT" or "<name>_STIPA" with
    // the sheet "Setup" and one data sheet; the measurement-mode argument is not used.

    /// Converts a sound-power measurement (report object @p type, 17).
    ///
    /// @return the saved workbook's ConversionResult text; empty when nothing was saved
    std::string ConvertPower(const std::string &folder, const std::string &file, int type, int mode, int kind);
    /// Converts an FFT measurement (report object @p type, 13).
    std::string ConvertFFT(const std::string &folder, const std::string &file, int type, int mode, int kind);
    /// Converts a STIPA measurement (report object @p type, 18).
    std::string ConvertSTIPA(const std::string &folder, const std::string &file, int type, int mode, int kind);
    /// The same three of the request's file (report object @p type).
    std::string ConvertPower(const ConversionRequest &request, int type);
    std::string ConvertFFT(const ConversionRequest &request, int type);
    std::string ConvertSTIPA(const ConversionRequest &request, int type);

    void WritePowerSetup(CGenericWorkBook &workbook, int sheet, const std::string &name, int kind);
    void WriteFFTSetup(CGenericWorkBook &workbook, int sheet, const std::string &name, int kind);
    void WriteSTIPASetup(CGenericWorkBook &workbook, int sheet, const std::string &name, int kind);
    /// Selects the first report object @p type of the reader, writes the data sheet at @p sheet
    /// and advances @p sheet.
    void AddPowerSheet(CGenericWorkBook &workbook, int &sheet, int type);
    void AddFFTSheet(CGenericWorkBook &workbook, int &sheet, int type);
    void AddSTIPASheet(CGenericWorkBook &workbook, int &sheet, int type);
    void CreatePowerSheet(CGenericWorkBook &workbook, int sheet);
    void CreateFFTSheet(CGenericWorkBook &workbook, int sheet);
    void CreateSTIPASheet(CGenericWorkBook &workbook, int sheet);
    /// Sheet "Power": overload, the 40 measurement positions and the summary from @p row on.
    void WritePowerData(CGenericWorkBook &workbook, int &row);
    /// Sheet "FFT": one row per line (frequency text, level), then the overload mark.
    void WriteFFTData(CGenericWorkBook &workbook, int &row);
    /// Sheet "STIPA": levels and modulation indices per octave, STI and CIS with their marks.
    void WriteSTIPAData(CGenericWorkBook &workbook, int &row);

    /// Builds "Reverberation(Overview)_<date>": one sheet per reverberation function (T, and
    /// the secondary T) with one row per file of the first file's layout.
    ///
    /// @param type  the files' instrument type (3: three columns per band, mean, deviation and
    ///              status; else two)
    /// @return the saved workbook's ConversionResult text
    std::string MakeReverberationOverview(const FileIdList &files, const std::string &folder, int kind, int type);
    /// Builds "FFT(Overview)_<date>": sheet "Summary", one row of line levels per file.
    ///
    /// @param type  not used
    /// @return the saved workbook's ConversionResult text; empty when a value buffer cannot be had
    std::string MakeFFTOverview(const FileIdList &files, const std::string &folder, int kind, int type);
    /// Builds "STIPA(Overview)_<date>": sheet "STIPA", one row of results per file.
    ///
    /// @param type  not used
    std::string MakeSTIPAOverview(const FileIdList &files, const std::string &folder, int kind, int type);
    /// What the first file of a reverberation overview fixes (reverboverview.cpp).
    struct ReverberationLayout;
    /// Writes columns 3 onward of one reverberation overview row: the overload mark, then per
    /// channel the band groups and the broadband reverberation groups of @p function.
    void GetReverberationStatus(CGenericWorkBook &workbook, int row, const CFunction &function, int type,
                                FileInterface_T &reader, const ReverberationLayout &layout);
    /// Writes columns 4 to 38 of one STIPA overview row; nothing when the results do not load.
    void WriteSTIPAOverviewRow(CGenericWorkBook &workbook, int row, FileInterface_T &reader);

private:
    /// The request shared by ConvertPower, ConvertFFT and ConvertSTIPA.
    using SetupWriter = void (Vex421Convert::*)(CGenericWorkBook &, int, const std::string &, int);
    using SheetAdder = void (Vex421Convert::*)(CGenericWorkBook &, int &, int);
    std::string ConvertResultFile(const ConversionRequest &request, int type, const char *suffix,
                                  SetupWriter setup, SheetAdder addSheet);
    /// Makes, names and selects a Setup sheet, selects channel 1 and writes rows 1 (the delimiter,
    /// text files only) and 2 (the file version).
    void WriteSetupSheetHead(CGenericWorkBook &workbook, int sheet, const std::string &name, int kind);
    /// WriteSetupSheetHead and row 3 (the file name) of a result file's Setup sheet.
    void WriteResultSetupHead(CGenericWorkBook &workbook, int sheet, const std::string &name, int kind);

    void WriteSetupSheet(CGenericWorkBook &workbook, const ReportLayout &layout, int kind);
    void WriteFunctionSheet(CGenericWorkBook &workbook, const ReportLayout &layout, const CFunction &function,
                            int sheetsBefore, CProgressWnd *progress);
    void WriteSummarySheet(CGenericWorkBook &workbook, const ReportLayout &layout, CProgressWnd *progress);
};

/// The entries of a report-object list (GetMeasA_Objs) before its end mark (type -1); all
/// @p count entries when it has none.
std::vector<FIP_A_OBJ_T> ReportObjectEntries(const FIP_A_OBJ_T *entries, int count);

/// Swaps the first function of @p network (counting from 0) with the one at @p position and
/// advances @p position; changes nothing when no function has that network.
void MoveFunction(std::vector<CFunction> &functions, int network, int &position);
/// The application's Decimals setting as a decimal integer (0 for "default").
int GetDecimalsSetting();
/// Today's local date as "%y%m%d".
std::string GetDateStamp();
/// Index of the first function equal to @p function (network, time weighting, code), or -1.
int FindFunction(const std::vector<CFunction> &functions, const CFunction &function);
/// FindFunction, appending @p function when it is not there yet; returns its index.
int AddUniqueFunction(std::vector<CFunction> &functions, const CFunction &function);
/// The rating word of an STI (or CIS) value: "Excellent" from 0.75, "Good" from 0.6, "Fair"
/// from 0.45, "Poor" from 0.3, "Bad" below.
std::string GetSTIRating(double value);
