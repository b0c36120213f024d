#pragma once

// The state every converter family's run holds: the request it serves, the request's reader,
// the file's name and the measurement name the workbook is saved under; and the head of the
// "Setup" sheet the families write alike. A family class derives from it and lives for one run.
//
// @code
//   class PowerConvert : public ConverterRun {
//   public:
//       explicit PowerConvert(const ConversionRequest &request) : ConverterRun(request) {}
//   };
//   PowerConvert(request).ConvertPower(17);   // one object, one conversion
// @endcode

#include "convert/conversionrequest.h"

#include <string>

namespace convert {

class CGenericWorkBook;

class ConverterRun {
public:
    ConverterRun(const ConverterRun &) = delete;
    ConverterRun &operator=(const ConverterRun &) = delete;

protected:
    explicit ConverterRun(const ConversionRequest &request);
    ~ConverterRun() = default;

    /// Makes, names and selects a Setup sheet, selects channel 1 and writes rows 1 (the delimiter,
    /// text files only) and 2 (the file version).
    void WriteSetupSheetHead(CGenericWorkBook &workbook, int sheet, const std::string &name, int kind);
    /// WriteSetupSheetHead and row 3 (the file name and the measurement name) of a result
    /// file's Setup sheet.
    void WriteResultSetupHead(CGenericWorkBook &workbook, int sheet, const std::string &name, int kind);

    /// The request of this run; it outlives the run.
    const ConversionRequest &m_Request;
    /// The request's reader.
    FileInterface_T *const m_pReader;
    /// The file's name in its folder.
    const std::string m_FileName;
    /// The measurement name composed from the reader's name parts; the workbook's base name.
    std::string m_MeasName;
};

} // namespace convert
