/*
 * Gives the converter families their shared run state and two building blocks: the one-workbook
 * path and the head of a Setup sheet. WriteOneWorkBook hands the family's writer to
 * ConversionWorkBooks::Run, which calls back with the workbooks and the busy window. m_MeasName
 * starts empty and must be set before a workbook is opened or a result head written.
 */
#include "convert/converterrun.h"

#include "common/messages.h"
#include "convert/conversionworkbooks.h"
#include "convert/workbook/genericworkbook.h"

namespace convert {

ConverterRun::ConverterRun(const ConversionRequest &request)
    : m_Request(request), m_pReader(request.reader.get()), m_FileName(request.file)
{
}

ConverterRun::~ConverterRun() = default;

std::string ConverterRun::WriteOneWorkBook(const std::string &what, const std::string &suffix,
                                           const OneWorkBookWriter &write)
{
    CGenericWorkBook workbook;
    ConversionWorkBooks::Steps steps;
    steps.what = what;
    const std::vector<std::string> saved =
        ConversionWorkBooks::Run(m_Request, steps, [&](ConversionWorkBooks &books, ui::BusyIndication &busy) {
            // The workbook is opened under its name before the writer sees it.
            books.Open(workbook, m_MeasName, suffix);
            return write(workbook, busy);
        });
    return saved.empty() ? std::string() : saved.front();
}

void ConverterRun::WriteSetupSheetHead(CGenericWorkBook &workbook, int sheet, const std::string &name, int kind)
{
    workbook.InsertSheets(sheet, 1);
    workbook.SetSheetName(sheet, name);
    // SetCellText takes no sheet, so the sheet is selected before the cells are written.
    workbook.SelectSheet(sheet);
    m_pReader->SetChannel(1);
    // Other kinds leave row 1 unwritten, which keeps the later rows at the same numbers.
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
