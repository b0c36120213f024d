#include "convert/converterrun.h"

#include "common/messages.h"
#include "convert/workbook/genericworkbook.h"

namespace convert {

ConverterRun::ConverterRun(const ConversionRequest &request)
    : m_Request(request), m_pReader(request.reader.get()), m_FileName(request.file)
{
}

void ConverterRun::WriteSetupSheetHead(CGenericWorkBook &workbook, int sheet, const std::string &name, int kind)
{
    workbook.InsertSheets(sheet, 1);
    workbook.SetSheetName(sheet, name);
    workbook.SelectSheet(sheet);
    m_pReader->SetChannel(1);
    if (kind == WorkBookText) {
        workbook.SetCellText(1, 1, "Delimiter: ");
        workbook.SetCellText(1, 2, workbook.m_Separator);
    }
    workbook.SetCellText(2, 1, "File version");
    workbook.SetCellText(2, 2, GetFileVersionStamp());
}

void ConverterRun::WriteResultSetupHead(CGenericWorkBook &workbook, int sheet, const std::string &name, int kind)
{
    WriteSetupSheetHead(workbook, sheet, name, kind);
    workbook.SetCellText(3, 1, "Filename");
    workbook.SetCellText(3, 2, m_FileName + " (" + m_MeasName + ")");
}

} // namespace convert
