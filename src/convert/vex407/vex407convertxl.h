#pragma once

// Converts one raw Vex407 (or TR407) measurement file into a workbook of two sheets, "Data"
// and "Setup", written through CGenericWorkBook as an Excel workbook or as text files.
//
// @code
//   std::string result = Vex407ConvertXl::Convert("/data/site", "M0012.VBF", 2);
//   // result: the ConversionResult list text, "" when the name was refused or saving failed
//   std::vector<std::string> saved = Vex407ConvertXl(request).Convert();   // the driver: the open file
// @endcode
//
// One object serves one request (made by the conversion driver's dispatch): it starts from a
// fresh workbook, fresh records and row cursors of 1, and closes its file before Convert returns.

#include "convert/rawsheetconverter.h"
#include "convert/vexconvert.h"
#include "convert/workbook/genericworkbook.h"
#include "platform/rawvbf/vex407file.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace convert {

class Vex407ConvertXl : public RawSheetConverter {
public:
    /// A converter of the request's file (the request outlives it).
    explicit Vex407ConvertXl(const ConversionRequest &request);
    ~Vex407ConvertXl() override;
    Vex407ConvertXl(const Vex407ConvertXl &) = delete;
    Vex407ConvertXl &operator=(const Vex407ConvertXl &) = delete;

    /// Converts @p fileName of @p folder into sheets saved in @p folder.
    ///
    /// @param folder   the output folder, also the folder of the measurement file
    /// @param fileName the measurement file's name without a folder; it must contain "vbf" or "VBF"
    /// @param kind     WorkBookKind: 1 Excel, 2 text files
    /// @return the ConversionResult of the saved workbook; "" when the name is refused or saving
    ///         fails. A file that cannot be opened or read still gives an empty two-sheet workbook.
    static std::string Convert(const std::string &folder, const std::string &fileName, int kind);
    /// Converts the request's file, read through the request's open file (never opened again),
    /// into sheets of the request's kind saved in its folder: the one ConversionResult, or
    /// none; otherwise as Convert above.
    using RawSheetConverter::Convert;

    /// Formats @p word as a 12-character level text and sets the number format "0.0".
    ///
    /// kind 0: the level whatever the word; 1 and 3: "-" for a no-value word; 2: also "OR" above
    /// the measuring range (fullscale of the setup block + 90 dB).
    void FormatLevel(std::string &out, int kind, uint16_t word) override;

    /// Writes the rows every mode starts with (summary rows on both sheets, the setup rows) and
    /// advances the two row counters; leaves "Setup" selected.
    void WriteFileHeader(int &dataRow, int &setupRow);

    void WriteLevelData();
    void WriteBandNarrowData();
    void WriteEventData();
    void WritePureToneData();
    void WritePrintSetup();
    void WriteFreqScanData();
    void WriteReverbData();
    void WriteSequenceTable();
    void WriteTimeData();

private:
    void ConvertOpenFile() override;
    void Dispatch();

    /// One class of a level or time distribution: the count, then "Class <=" (the first class),
    /// "Class >" (the last) or "Class" with the class level.
    void WriteClassRow(int row, uint32_t count, double level, double fullscale);

    // The time writer's parts.
    void WriteTimeDistribution();
    void WritePeriodTable();
    int MarkerAt(int64_t period) const;
    int AreaAt(int64_t period) const;

    uint8_t m_Mode = 0;
    uint8_t m_DataKind = 0;
    std::vector<int> m_SelectedParameters;
    int m_BlockCount = 0;
    uint16_t m_Version = 0;
    rawvbf::Vex407SetupBlock m_Setup{};
    rawvbf::Vex407LevelBlock m_Level{};
    rawvbf::Vex407PeriodItem m_Markers[100]{};
    rawvbf::Vex407PrintSetup m_Print{};
    rawvbf::Vex407EventBlock m_Event{};
    rawvbf::Vex407FftBlock m_Fft{};
    rawvbf::Vex407FftHeader m_FftLine{};
    rawvbf::Vex407FreqScanBlock m_FreqScan{};
    rawvbf::Vex407BandRecord m_FreqValues{};
    rawvbf::Vex407ScanSetup m_ScanSetup{};
    rawvbf::Vex407BandRecord m_ReverbValues{};
    rawvbf::Vex407PeriodSetup m_PeriodSetup{};
    rawvbf::Vex407IntegrationArea m_Areas[100]{};
    rawvbf::Vex407TableEntry m_TableEntries[10]{};
    int m_Column = 1;
    int m_DataRow = 1;
    int m_SetupRow = 1;
};

} // namespace convert
