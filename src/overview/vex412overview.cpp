// The level overview of Vex412 files: one row per file, the GLOBAL values of the chosen
// functions, written through the Vex412 converter's workbook.

#include "common/listtext.h"
#include "common/pathutil.h"
#include "convert/conversionrequest.h"
#include "convert/converterhelpers.h"
#include "convert/overviewfile.h"
#include "overview/overviewdriver_p.h"
#include "overview/overviewsheet_p.h"

#include <memory>

using convert::CGenericWorkBook;
using convert::ReportObjectEntries;
using convert::kMaxReportObjects;

namespace overview {

namespace {

constexpr int kGlobalObject = 0;
constexpr int kHeadingLines = 3;

/// Writes columns 2 onward of overview row @p row: the trigger time, then the value of each
/// function of report object @p objectType (channel 1); "-" where a value cannot be loaded.
void WriteOverviewRow(CGenericWorkBook &workbook, FileInterface_T &reader, int objectType, int row,
                      const std::vector<CFunction> &functions)
{
    reader.SetChannel(1);
    reader.SetA_Obj(objectType, 0, true);
    workbook.SetCellText(row, 2, TriggerTimeText(reader));
    int column = 3;
    for (const CFunction &function : functions) {
        reader.SetFunction(function);
        workbook.SetCellNumber(row, column++, LoadSingleValue(reader));
    }
}

} // namespace

std::string MakeVex412Overview(const FileIdList &files, const std::vector<CFunction> &functions,
                                         const std::string &folder, int kind)
{
    CGenericWorkBook book;
    book.Create(kind);
    book.m_Folder = folder;
    book.m_BaseName = "Overview412";

    bool sheetMade = false;
    int row = kHeadingLines + 1;
    for (const FILE_ID &file : files) {
        const std::string path = UnescapeListText(file.m_Path);
        // A file that cannot be read any more is named and left out.
        std::unique_ptr<FileInterface_T> reader = convert::OpenOverviewFile(path);
        if (!reader)
            continue;
        reader->SetChannel(1);
        FIP_A_OBJ_T objects[kMaxReportObjects];
        if (reader->GetMeasA_Objs(objects, sizeof objects) != 0)
            continue;
        for (const FIP_A_OBJ_T &object : ReportObjectEntries(objects, kMaxReportObjects)) {
            if (object.m_Type != kGlobalObject)
                continue;
            if (!sheetMade) {
                sheetMade = true;
                book.InsertSheets(1, 1);
                book.SetSheetName(1, "Global");
                book.SelectSheet(1);
                book.SetCellText(1, 1, "Directory:");
                book.SetCellText(1, 2, folder);
                book.SetCellText(3, 1, "File");
                book.SetCellText(3, 2, "Date");
                int column = 3;
                for (const std::string &text : FunctionTexts(*reader, functions))
                    book.SetCellText(3, column++, text);
            }
            book.SelectSheet(1);
            book.SetCellText(row, 1, GetFileName(path));
            WriteOverviewRow(book, *reader, object.m_Type, row, functions);
            ++row;
        }
    }
    return FinishOverview(book, sheetMade ? 1 : 0, kHeadingLines, row - 1);
}

} // namespace overview
