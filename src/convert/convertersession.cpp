/*
 * Carries a workbook from its name to its saved file and turns failures on the way into messages.
 * WriteOneWorkBook creates the workbook, lets the caller's writer fill it, then either discards it
 * or passes it to SaveWorkBook. Both catch exceptions and answer with an empty text, so a failed
 * workbook does not end the caller's work. The remaining functions compose names and texts or
 * check what a reader or an overview holds.
 */
#include "convert/convertersession.h"

#include "common/instrumentpath.h"
#include "common/messages.h"
#include "common/pathutil.h"
#include "common/waitdlg.h"
#include "convert/conversionrequest.h"
#include "convert/workbook/genericworkbook.h"
#include "platform/excel/excel.h"
#include "platform/log/log.h"

#include <array>
#include <cstdio>
#include <vector>

namespace convert {

using common::kPathSeparator;

WorkBookClearer::~WorkBookClearer()
{
    m_WorkBook.Clear();
}

std::string TrimTrailingSeparators(std::string folder)
{
    // The size test keeps a lone root separator and also stops at an empty text.
    while (folder.size() > 1 && folder.back() == kPathSeparator)
        folder.pop_back();
    return folder;
}

std::string SanitizeMeasName(std::string name)
{
    for (char &c : name) {
        if (c == '\\')
            c = '_';
        else if (c == ':')
            c = '.';
        else if (!IsValidFileNameChar(c))
            c = '_';
    }
    return name;
}

// Parts "A", "" and "B" with an empty tail give "A_B_", then "A_B"; with the tail "GLOBAL" they
// give "A_B_GLOBAL". The final underscore is dropped before sanitizing, so one that replaces an
// invalid last character stays.
std::string ComposeMeasName(const FileInterface_T &reader, const std::string &tail, bool dropFinalUnderscore)
{
    std::array<std::string, 3> parts;
    reader.GetMeasName(parts);
    std::string name;
    for (const std::string &part : parts) {
        if (!part.empty())
            name += part + "_";
    }
    name += tail;
    if (dropFinalUnderscore && !name.empty() && name.back() == '_')
        name.pop_back();
    return SanitizeMeasName(name);
}

void ShowFileSaveError()
{
    try {
        // Rethrows the exception being handled to learn its type; with none active this would
        // terminate the program. Whatever is not a save failure with a detail falls through to the
        // plain message.
        throw;
    } catch (const excel::AutomationError &e) {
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
        // Works on a copy of the base name alone, so the suffix and the extension's full stop stay
        // as they are. A colon that SanitizeMeasName made a full stop ends as an underscore here:
        // "10:30" becomes "10.30", then "10_30".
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
        // One sheet with a file is enough to keep the overview; failures of other sheets are shown
        // only when no sheet has one.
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

bool HasOverloadMarker(FileInterface_T &reader)
{
    std::vector<CMarker> markers;
    return reader.LoadRptMarker(0, 0, kMarkerOverload, 2, markers) == 0 && !markers.empty();
}

std::string UnpaddedDurationText(const dur_t &duration)
{
    char text[64];
    // The last field is a plain millisecond count, not a decimal fraction: 1 h 2 min 3 s and 5 ms
    // gives "(1:2:3.5)".
    std::snprintf(text, sizeof text, "(%d:%d:%d.%d)", duration.hours, duration.minutes, duration.seconds,
                  duration.milliseconds);
    return text;
}

std::string WriteOneWorkBook(const ConversionRequest &request, const OneWorkBook &book,
                             const std::function<bool(CGenericWorkBook &, CProgressWnd &)> &write)
{
    CProgressWnd busy(IDS_CONVERTING_FILES, 0);
    CGenericWorkBook workbook;
    // Declared after the workbook, so it is destroyed first and clears a workbook that still
    // exists, on every return below.
    WorkBookClearer clearer(workbook);
    try {
        workbook.Create(request.kind);
        workbook.m_BaseName = book.measName;
        workbook.m_Folder = request.folder;
        if (!write(workbook, busy)) {
            workbook.Discard();
            return {};
        }
    } catch (...) {
        vexlog::WriteCaught("convert", book.what);
        // Sheets written half way never stay under the workbook's name.
        workbook.Discard();
        ShowMessageId(IDS_FILE_SAVE_ERROR);
        return {};
    }
    // Stands outside the try block because SaveWorkBook reports its own failures.
    return SaveWorkBook(workbook, book.suffix);
}

} // namespace convert
