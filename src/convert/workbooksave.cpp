/*
 * Turns the outcome of saving a workbook into a result text or a message to the user. SaveWorkBook
 * logs whatever its save throws, then ShowFileSaveError rethrows that same exception to choose the
 * wording. OverviewHoldsSheets belongs before the save, because a false return leaves the workbook
 * already cleared or discarded.
 */
#include "convert/workbooksave.h"

#include "common/messages.h"
#include "common/pathutil.h"
#include "convert/workbook/genericworkbook.h"
#include "platform/excel/excel.h"
#include "platform/log/log.h"

namespace convert {

using common::kPathSeparator;

void ShowFileSaveError()
{
    try {
        // Rethrows the caller's exception to sort it by type; with none in flight this would
        // terminate the process.
        throw;
    } catch (const excel::AutomationError &e) {
        // Other codes, an empty detail and other exception types all end in the plain message
        // below.
        if (e.code() == excel::ErrorCode::SaveFailed && !e.detail().empty()) {
            std::string text;
            common::LoadStringId(IDS_FILE_SAVE_ERROR, text);
            ShowMessage(text + ": " + e.detail());
            return;
        }
    } catch (...) {
    }
    ShowMessageId(IDS_FILE_SAVE_ERROR);
}

std::string SaveWorkBook(CGenericWorkBook &workbook, const std::string &suffix)
{
    try {
        std::string name = workbook.m_BaseName;
        // Only the base name is changed: "rec 1.5" with suffix "_423" gives "rec_1_5_423" before
        // the extension.
        for (char &c : name) {
            if (c == ' ' || c == '.')
                c = '_';
        }
        const std::string path =
            workbook.m_Folder + kPathSeparator + name + suffix + workbook.GetFileExtension();
        return workbook.Save(path, 4);
    } catch (...) {
        vexlog::WriteCaught("convert", "saving \"" + workbook.m_BaseName + "\"");
        ShowFileSaveError();
        return {};
    }
}

bool OverviewHoldsSheets(CGenericWorkBook &workbook)
{
    // Without a spreadsheet application there are no sheets; the workbook has said why.
    if (!workbook.IsReady()) {
        workbook.Clear();
        return false;
    }
    std::string failures;
    for (const TextSheet &sheet : workbook.m_Sheets) {
        // One sheet with a file is enough; failures of the others are then not shown here.
        if (sheet.HasFile())
            return true;
        if (!sheet.Failure().empty())
            failures += "\n" + sheet.Failure();
    }
    ShowMessage(failures.empty() ? std::string(kEmptyOverviewMessage)
                                 : "The overview was not saved. These sheets could not be saved:" + failures,
                MB_OK | MB_ICONERROR);
    workbook.Discard();
    return false;
}

} // namespace convert
