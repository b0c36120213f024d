#pragma once

// The converter of Vex952 measurement files (.sdf): one text workbook per channel, one sheet per
// measured function, one row per measurement period.
//
// @code
//   CMultiArray results(Vex952Convert::Convert("/data", "hall.sdf"));
//   // four ConversionResult elements: "hall_Ch1" .. "hall_Ch4" (a channel the file lacks has
//   // no sheets)
//   results = Vex952Convert(request).Convert();    // the driver: the request's reader
// @endcode
//
// A spectrum (network 2) gets a column per band, a broadband function (networks 5 to 16) one
// value column; numbers have one decimal and the period column counts from 0 at the first
// stored period, including those before the trigger. Output is always text sheets. Failures are
// shown through ShowMessage and become the last result text.

#include "convert/conversionrequest.h"
#include "convert/converterrun.h"
#include "convert/workbook/genericworkbook.h"
#include "platform/measreader/measreader.h"

#include <array>
#include <memory>
#include <string>

namespace convert {

class Vex952Convert : public ConverterRun {
public:
    /// A converter of the request's file (the request outlives it); one per request.
    explicit Vex952Convert(const ConversionRequest &request);
    ~Vex952Convert() override;
    Vex952Convert(const Vex952Convert &) = delete;
    Vex952Convert &operator=(const Vex952Convert &) = delete;

    /// Converts @p file of @p folder into one text workbook per channel, named after the file
    /// with "_Ch1" .. "_Ch4" appended.
    ///
    /// @param folder  folder of the file (trailing '/' are removed)
    /// @param file    the file's name, with its extension
    /// @return list text with one ConversionResult per saved channel workbook; empty when the
    ///         file cannot be opened (the reason was shown)
    static std::string Convert(const std::string &folder, const std::string &file);
    /// Convert of the request's file, read through the request's reader (the request's kind is
    /// not used): one ConversionResult per saved channel workbook.
    std::vector<std::string> Convert() override;

    /// Writes every channel of the open file into the channel workbooks.
    ///
    /// @return 1 when all four channels were written, 0 when it stopped early (a channel the
    ///         file lacks ends it, after a message)
    int WriteChannel();

    /// The file's name without its extension.
    std::string m_Name;
    /// One workbook per channel (index 0..3 for channels 1..4).
    std::array<CGenericWorkBook, kWorkBookChannels> m_WorkBooks;

private:
    /// Writes the sheet of one function into @p workbook's current sheet.
    void WriteFunctionSheet(CGenericWorkBook &workbook, const FIP_DATA_TYPE_T &function, int before,
                            int periods, int lowerBand, int bands, int bandwidth, std::vector<float> &buffer);
};

} // namespace convert
