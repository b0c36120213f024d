#pragma once

// The entries of every converter family that reads through the measurement-file reader, under
// their known names: the level reports (levelreportconvert.h), the building-acoustics family
// (buildingacoustics/buildingacousticsconvert.h) and the result measurements
// (power/powerconvert.h). Each entry opens a request and hands it to a new object of its
// family's class, which holds the state of that one run; this object keeps none.
//
// @code
//   Vex421Convert converter;
//   // GLOBAL report (type 0) of "/data/m.vbf" as text sheets, from a measurement file (class 1)
//   std::string results = converter.Convert("/data", "m.vbf", 0, 0, WorkBookText, 1);
//   CMultiArray list(results);   // one ConversionResult per saved workbook
// @endcode
//
// Failures are shown through ShowMessage; the entries return the list text of what was saved.

#include "common/fileid.h"
#include "convert/conversionrequest.h"
#include "convert/converterhelpers.h"
#include "convert/workbook/genericworkbook.h"
#include "platform/measreader/measreader.h"

#include <string>

namespace convert {

class Vex421Convert {
public:
    Vex421Convert();
    virtual ~Vex421Convert();
    Vex421Convert(const Vex421Convert &) = delete;
    Vex421Convert &operator=(const Vex421Convert &) = delete;

    /// Converts one report object of a file into a report and a statistics workbook for every
    /// channel that holds it (LevelReportConvert::Convert).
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

    // ---- the other families' entries ---------------------------------------------------------
    // The measurement-mode argument of the result measurements is not used.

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
};

} // namespace convert
