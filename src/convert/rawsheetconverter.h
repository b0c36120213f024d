#pragma once

// What the raw-file converters (Vex407, Vex412) share around their workbook: the base with the
// workbook, its row helpers and the conversion sequence, the two sheets "Data" and "Setup",
// and the save step. A raw-file converter is a family run (ConverterRun): one per request.
//
// @code
//   class Vex412ConvertXl : public RawSheetConverter {
//       explicit Vex412ConvertXl(const ConversionRequest &request) : RawSheetConverter(request) {}
//       void ConvertOpenFile() override { ... TextRow(m_SetupRow, "Fullscale", ...); }
//   };
//   std::vector<std::string> saved = Vex412ConvertXl(request).Convert();
// @endcode

#include "convert/conversionrequest.h"
#include "convert/converterrun.h"
#include "convert/vexconvert.h"
#include "convert/workbook/genericworkbook.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace convert {

/// Sheet numbers of a raw-file converter's workbook.
constexpr int kRawDataSheet = 1;
constexpr int kRawSetupSheet = 2;
/// Size of the stream buffer a raw-file converter reads through.
constexpr std::size_t kRawStreamBufferSize = 32767;

/// A request for a raw file that no reader has opened: the raw-file converter opens
/// folder + "/" + fileName itself (never through the current folder; a regular file only,
/// without blocking) after its name check.
///
/// @param folder  the file's folder, also the output folder; trailing '/' are removed
ConversionRequest RawFileRequest(const std::string &folder, const std::string &fileName, int kind);

/// Base of the raw-file converters: the family run of one request (ConverterRun), the
/// measurement file (VexConvert), the workbook of the two sheets and the row helpers every sheet
/// writer uses.
class RawSheetConverter : public ConverterRun, public VexConvert {
public:
    /// ConvertRawFile for the conversion driver: the one ConversionResult, or none.
    std::vector<std::string> Convert() override;

protected:
    explicit RawSheetConverter(const ConversionRequest &request);

    /// The conversion sequence both converters share (ConversionWorkBooks::Run): checks the
    /// name, makes the two sheets, reads the file from its start through a stream of its own
    /// (the request's open file, not opened again; or for a RawFileRequest the file opened by
    /// its path), lets ConvertOpenFile read it, closes the stream and saves the workbook in the
    /// request's folder.
    ///
    /// @return the ConversionResult; "" when the name is refused or saving fails
    std::string ConvertRawFile();
    /// Reads the open file from its start and writes the sheets.
    virtual void ConvertOpenFile() = 0;

    void SelectData();
    void SelectSetup();
    /// Reads @p count bytes of the file and drops them; false when they are not all there.
    bool SkipBytes(std::size_t count);
    // Rows on the current sheet: label in column 1, value in column 2, text in column 3; the
    // row cursor advances.
    void TextRow(int &row, const std::string &label, const std::string &value = std::string(),
                 const std::string &unit = std::string());
    void NumberRow(int &row, const std::string &label, double value, const std::string &unit = std::string());

    /// Formats @p word as the family's 12-character level text of level kind @p kind and sets
    /// the number format "0.0".
    virtual void FormatLevel(std::string &out, int kind, uint16_t word) = 0;
    /// The level of @p word as the sheets show it: FormatLevel's text read back as a number
    /// (0.0 for the no-value and over-range texts).
    double LevelValue(int kind, uint16_t word);
    /// The text of a fixed-size character field: up to @p size characters, ending at a NUL.
    static std::string FixedText(const char *chars, std::size_t size);

    /// The file name without its last four characters.
    std::string m_BaseName;
    CGenericWorkBook m_WorkBook;
    /// The stream's buffer; it outlives the stream, which is closed before a conversion returns.
    std::unique_ptr<char[]> m_StreamBuffer;

private:
    /// The stream m_File reads: over the request's open file, else the file opened by its path;
    /// nullptr when the file cannot be read.
    std::FILE *OpenStream() const;
};

/// Moves @p file by @p offset bytes from its position; ring offsets reach beyond 32 bits.
bool SeekRelative(FILE *file, int64_t offset);

} // namespace convert
