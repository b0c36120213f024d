#pragma once

// Converts one raw Vex412 measurement file into a workbook of two sheets, "Data" and "Setup",
// written through CGenericWorkBook as an Excel workbook or as text files.
//
// @code
//   std::string result = Vex412ConvertXl::Convert("/data/site", "L0003.VBF", 2);
//   // result: the ConversionResult list text, "" when the name was refused or saving failed
//   std::vector<std::string> saved = Vex412ConvertXl(request).Convert();   // the driver: the open file
// @endcode
//
// One object serves one request (made by the conversion driver's dispatch): it starts from a
// fresh workbook, fresh records and cursors, and closes its file before Convert returns. The
// mode writers are vex412levelsheet.cpp (Level) and vex412powersheets.cpp (Power and Kommune).

#include "common/fileid.h"
#include "convert/rawsheetconverter.h"
#include "convert/vexconvert.h"
#include "convert/workbook/genericworkbook.h"
#include "platform/measreader/measreader.h"
#include "platform/rawvbf/vex412file.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace convert {

/// Names of the logged parameters, index = (network x 3 + time weighting) x 8 + slot.
extern const std::array<const char *, 48> g_LoggedParameterNames;

/// The environmental correction K2 (1/128 dB) above which it is too high (7 dB).
constexpr int kVex412K2TooHigh = 896;

/// The most markers a converter keeps of a Level file; further ones are read and dropped.
constexpr int kVex412MaxMarkers = 100;

class Vex412ConvertXl : public RawSheetConverter {
public:
    /// A converter of the request's file (the request outlives it).
    explicit Vex412ConvertXl(const ConversionRequest &request);
    ~Vex412ConvertXl() override;
    Vex412ConvertXl(const Vex412ConvertXl &) = delete;
    Vex412ConvertXl &operator=(const Vex412ConvertXl &) = delete;

    /// Converts @p fileName of @p folder into sheets saved in @p folder.
    ///
    /// @param folder   the output folder, also the folder of the measurement file
    /// @param fileName the measurement file's name without a folder; it must contain "vbf" or "VBF"
    /// @param kind     WorkBookKind: 1 Excel, 2 text files
    /// @return the ConversionResult of the saved workbook; "" when the name is refused or saving
    ///         fails. A file that cannot be opened or read still gives a two-sheet workbook.
    static std::string Convert(const std::string &folder, const std::string &fileName, int kind);
    /// Converts the request's file, read through the request's open file (never opened again),
    /// into sheets of the request's kind saved in its folder: the one ConversionResult, or
    /// none; otherwise as Convert above.
    using RawSheetConverter::Convert;

    /// Formats @p word as a 12-character level text and sets the number format "0.0".
    ///
    /// kind 0: 1/128 dB from -100 dB; 1 and 3: the level, "-" (quoted) for a no-value word;
    /// 2: also "OR" (quoted) above fullscale + 3.5 dB; 5: 1/128 dB from 0 dB.
    /// @param out at least the 12 characters, right-aligned
    void FormatLevel(std::string &out, int kind, uint16_t word) override;

    /// Writes the setup listing: the summary row (also on "Data" for data files) and the rows of
    /// the setup block on "Setup", advancing both row cursors.
    void WriteFileHeader();

    /// Lists the logged parameters as rows of "Setup" (@p toData false) or as column headings
    /// of "Data" at the data row from the column cursor on (@p toData true).
    void WriteLoggedParameters(bool toData);

    void WriteLevelData();
    void WritePowerData();
    void WriteKommuneData();

private:
    void ConvertOpenFile() override;

    // The Level writer's parts.
    void WriteLevelRows();
    /// Reads the marker list and its filler; false when a read failed.
    bool ReadMarkers();
    /// Writes the distribution rows, the classes only while @p readOk holds.
    /// @return false when @p readOk was false or a count could not be read
    bool WriteDistribution(bool readOk);
    void WritePeriodTable();
    void WriteKommuneSecondBlock();
    std::string AssessmentUnit() const;

    uint8_t m_Mode = 0;
    uint8_t m_DataKind = 0;
    int m_BlockCount = 0;
    uint16_t m_Version = 0;
    rawvbf::Vex412SetupBlock m_Setup{};
    rawvbf::Vex412LeqBlock m_Leq{};
    std::array<rawvbf::Vex412LeqItem, kVex412MaxMarkers> m_Markers{};
    /// Markers kept in m_Markers.
    int m_MarkerCount = 0;
    int32_t m_DistributionCount = 0;
    rawvbf::Vex412PowerBlock m_Power{};
    std::array<rawvbf::Vex412PowerItem, 41> m_PowerItems{};
    rawvbf::Vex412DayNightBlock m_DayNight{};
    rawvbf::Vex412DayNightBlock2 m_DayNight2{};
    int m_Column = 1;
    int m_DataRow = 1;
    int m_SetupRow = 1;
};

} // namespace convert
