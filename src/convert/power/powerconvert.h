#pragma once

// The result-measurement family: sound-power, FFT and STIPA measurements of the Vex415 family,
// which hold one result report instead of level reports, each written as one workbook
// "<name>_Power", "<name>_FFT" or "<name>_STIPA" with the sheet "Setup" and one data sheet;
// and the FFT and STIPA overviews. One object serves one conversion: it holds that run's state
// and reads through the request's reader.
//
// @code
//   std::optional<ConversionRequest> request = OpenConversionRequest("/data", "pump.vbf", WorkBookText);
//   if (request)
//       result = PowerConvert(*request).ConvertPower(17);   // "<name>_Power"
//   results = PowerConvert(*request).Convert();             // the driver: by the file's mode
// @endcode

#include "common/fileid.h"
#include "convert/converterrun.h"
#include "convert/workbook/genericworkbook.h"

#include <string>

namespace convert {

class PowerConvert : public ConverterRun {
public:
    explicit PowerConvert(const ConversionRequest &request);

    /// Converts the request's file by its measurement mode: sound power (ConvertPower of object
    /// 17), STIPA (ConvertSTIPA of 18) or FFT (ConvertFFT of 13).
    ///
    /// @return the saved workbook's ConversionResult; empty when nothing was saved
    std::vector<std::string> Convert() override;

    /// Converts a sound-power measurement (report object @p type, 17).
    ///
    /// @return the saved workbook's ConversionResult text; empty when nothing was saved
    std::string ConvertPower(int type);
    /// Converts an FFT measurement (report object @p type, 13).
    std::string ConvertFFT(int type);
    /// Converts a STIPA measurement (report object @p type, 18).
    std::string ConvertSTIPA(int type);

    /// Builds "FFT(Overview)_<date>": sheet "Summary", one row of line levels per file.
    ///
    /// @param type  not used
    /// @return the saved workbook's ConversionResult text; empty when a value buffer cannot be had
    static std::string MakeFFTOverview(const FileIdList &files, const std::string &folder, int kind, int type);
    /// Builds "STIPA(Overview)_<date>": sheet "STIPA", one row of results per file.
    ///
    /// @param type  not used
    static std::string MakeSTIPAOverview(const FileIdList &files, const std::string &folder, int kind, int type);

private:
    /// The request shared by ConvertPower, ConvertFFT and ConvertSTIPA.
    using SetupWriter = void (PowerConvert::*)(CGenericWorkBook &, int, const std::string &, int);
    using SheetAdder = void (PowerConvert::*)(CGenericWorkBook &, int &, int);
    std::string ConvertResultFile(int type, const char *suffix, SetupWriter setup, SheetAdder addSheet);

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

    /// Writes columns 4 to 38 of one STIPA overview row; nothing when the results do not load.
    static void WriteSTIPAOverviewRow(CGenericWorkBook &workbook, int row, FileInterface_T &reader);
};

/// The rating word of an STI (or CIS) value: "Excellent" from 0.75, "Good" from 0.6, "Fair"
/// from 0.45, "Poor" from 0.3, "Bad" below.
std::string GetSTIRating(double value);

} // namespace convert
