#pragma once

// The one interface of a converter family: a run of one family over one request. The dispatch
// of the conversion driver (fileconverter.cpp) makes one for each request and calls Convert
// once; the run lives no longer than the request. Also what every run holds (the request, its
// reader, the file's name, the measurement name of its workbooks) and the head of the "Setup"
// sheet the reader families write alike.
//
// @code
//   class PowerConvert : public ConverterRun {
//   public:
//       explicit PowerConvert(const ConversionRequest &request);
//       std::vector<std::string> Convert() override;   // through ConversionWorkBooks::Run
//   };
//   std::vector<std::string> saved = PowerConvert(request).Convert();   // one text per workbook
// @endcode

#include "convert/conversionrequest.h"

#include <functional>
#include <string>
#include <vector>

namespace ui {
class BusyIndication;
}

namespace convert {

class CGenericWorkBook;

class ConverterRun {
public:
    virtual ~ConverterRun();
    ConverterRun(const ConverterRun &) = delete;
    ConverterRun &operator=(const ConverterRun &) = delete;

    /// Converts the request's file: the family's workbooks written and saved through the one
    /// skeleton (ConversionWorkBooks::Run). Failures are shown through ShowMessage.
    ///
    /// @return the ConversionResult text of every saved workbook, in the order saved (a value:
    ///         the driver writes the list text once); empty when nothing was saved
    virtual std::vector<std::string> Convert() = 0;

protected:
    explicit ConverterRun(const ConversionRequest &request);

    /// The writers of a family that writes one workbook per request.
    using OneWorkBookWriter = std::function<bool(CGenericWorkBook &workbook, ui::BusyIndication &busy)>;
    /// Runs the skeleton (ConversionWorkBooks::Run) over one workbook named m_MeasName: made,
    /// filled by @p write, saved with @p suffix.
    ///
    /// @param what   what the log names when a writer fails ("reverberation workbook")
    /// @param write  false when nothing is to be saved (discarded without a message)
    /// @return the saved workbook's ConversionResult text; empty when @p write answered false,
    ///         when it threw ("File save error" was shown) or when the save failed
    std::string WriteOneWorkBook(const std::string &what, const std::string &suffix,
                                 const OneWorkBookWriter &write);

    /// Makes, names and selects a Setup sheet, selects channel 1 and writes rows 1 (the delimiter,
    /// text files only) and 2 (the file version).
    void WriteSetupSheetHead(CGenericWorkBook &workbook, int sheet, const std::string &name, int kind);
    /// WriteSetupSheetHead and row 3 (the file name and the measurement name) of a result
    /// file's Setup sheet.
    void WriteResultSetupHead(CGenericWorkBook &workbook, int sheet, const std::string &name, int kind);

    /// The request of this run; it outlives the run.
    const ConversionRequest &m_Request;
    /// The request's reader; null only in a raw file's request that no reader opened.
    FileInterface_T *const m_pReader;
    /// The file's name in its folder.
    const std::string m_FileName;
    /// The measurement name composed from the reader's name parts; the workbook's base name.
    std::string m_MeasName;
};

} // namespace convert
