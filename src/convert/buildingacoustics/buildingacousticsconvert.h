#pragma once

// The building-acoustics family: Vex423 building-acoustics projects and their items, reverberation
// measurements, and building-acoustics measurement files (survey and engineering method), each
// as one workbook; and the building-acoustics and reverberation overviews. One object serves one
// conversion: it holds that run's state and reads through the request's reader.
//
// @code
//   std::optional<ConversionRequest> request = OpenConversionRequest("/data/prj", "VEX-423.VPF",
//   WorkBookText); if (request)
//       result = BuildingAcousticsConvert(*request).ConvertBuildingAcoustics();   // "<name>_423"
//   results = BuildingAcousticsConvert(*request).Convert();   // the driver: what the request names
// @endcode
//
// Sheet positions ("sheet") count from 1; a sheet counter is read and advanced by one per sheet
// written. "kind" is a WorkBookKind. Unnamed int arguments are not used. Failures are shown
// through ShowMessage; the entries return the saved workbook's ConversionResult text, empty when
// nothing was saved.

#include "common/fileid.h"
#include "convert/converterrun.h"
#include "convert/workbook/genericworkbook.h"

#include <string>

namespace ui {
class BusyIndication;
}

namespace convert {

class BuildingAcousticsConvert : public ConverterRun {
public:
    explicit BuildingAcousticsConvert(const ConversionRequest &request);

    /// Converts what the request names: its project item (ConvertBAObject), a project file
    /// (ConvertBuildingAcoustics), a reverberation measurement (ConvertReverberation) or a
    /// building-acoustics measurement file (ConvertBASurvey).
    ///
    /// @return the saved workbook's ConversionResult; empty when nothing was saved
    std::vector<std::string> Convert() override;

    /// Converts a whole building-acoustics project into one workbook "<name>_423": Setup,
    /// Correction, and the room, reverberation, background-noise and rating sheets.
    ///
    /// @return the saved workbook's ConversionResult text; empty when nothing was saved
    std::string ConvertBuildingAcoustics();
    /// Converts one item of a building-acoustics project into its own workbook.
    ///
    /// @param type     report-object type (16-bit)
    /// @param mode     2 (building acoustics) or 5; other modes are refused
    /// @param channel  -1 every present channel, else one 0-based channel index
    std::string ConvertBAObject(int type, int mode, int channel);
    /// Converts a reverberation measurement into "<name>_Reverberation": Setup, the reverberation
    /// sheets and one decay-history sheet per function of each PROFILE object.
    std::string ConvertReverberation();
    /// Converts a building-acoustics measurement file (survey and/or engineering method).
    std::string ConvertBASurvey(int mode);
    /// Builds the building-acoustics overview "BA(Overview)_<date>" over @p files, one row per
    /// file of the first file's measurement type and band range.
    ///
    /// @param type  the files' instrument type; not used
    /// @return the saved workbook's ConversionResult text; empty when the first file's
    ///         measurement type is not a method and an excitation
    /// @note Errors of the save itself reach the caller.
    static std::string MakeBAOverview(const FileIdList &files, const std::string &folder, int kind, int type);

    /// Builds "Reverberation(Overview)_<date>": one sheet per reverberation function (T, and
    /// the secondary T) with one row per file of the first file's layout.
    ///
    /// @param type  the files' instrument type (3: three columns per band, mean, deviation and
    ///              status; else two)
    /// @return the saved workbook's ConversionResult text
    static std::string MakeReverberationOverview(const FileIdList &files, const std::string &folder, int kind,
                                                 int type);
    /// What the first file of a reverberation overview fixes (reverboverview.cpp).
    struct ReverberationLayout;

private:
    /// The sheets both project converters start with: "Setup" and "Correction".
    void StartProjectWorkBook(CGenericWorkBook &workbook, int &sheet, ui::BusyIndication &busy);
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

    void WriteReverberationSetup(CGenericWorkBook &workbook, int sheet, const std::string &name, int,
                                 int kind);
    void AddReverberationSheet(CGenericWorkBook &workbook, int &sheet, int, int, int kind);
    /// One history sheet per function of the selected PROFILE object, each inserted at sheet 2.
    void WriteReverberationHistory(CGenericWorkBook &workbook, int sheet, int type, int mode, int kind);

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
    /// Writes columns 3 onward of one reverberation overview row: the overload mark, then per
    /// channel the band groups and the broadband reverberation groups of @p function.
    static void GetReverberationStatus(CGenericWorkBook &workbook, int row, const CFunction &function, int type,
                                       FileInterface_T &reader, const ReverberationLayout &layout);

    /// Report-object list of the selected channel.
    FIP_A_OBJ_T m_AObjs[kMaxReportObjects];
};

} // namespace convert
