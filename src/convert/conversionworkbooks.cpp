/*
 * Runs a converter's writers over a set of workbooks and returns the result texts of those that
 * were saved. Run builds one object per conversion; the writers register workbooks through Open,
 * and a pending flag on each entry decides its end: SavePending saves it, DiscardPending throws it
 * away, and SaveNow or Drop settle it earlier. Every path then passes through ClearAll. The
 * entries hold plain pointers, so the workbooks must outlive the run.
 */
#include "convert/conversionworkbooks.h"

#include "common/appservices.h"
#include "common/listtext.h"
#include "convert/conversionoutcome.h"
#include "convert/conversionrequest.h"
#include "convert/workbook/genericworkbook.h"
#include "convert/workbooksave.h"
#include "platform/excel/excel.h"
#include "platform/log/log.h"
#include "platform/ui/ui.h"

namespace convert {

namespace {

/// True when the exception being handled is the spreadsheet's.
bool IsAutomationFailure()
{
    // The bare throw raises the current exception again to test its type, so this may be called
    // only inside a catch block; with no exception in flight the program would terminate.
    try {
        throw;
    } catch (const excel::AutomationError &) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

std::vector<std::string> ConversionWorkBooks::Run(const ConversionRequest &request, const Steps &steps,
                                                  const Writers &write)
{
    common::WaitCursor waitCursor;
    std::string caption;
    common::LoadStringId(steps.busyTitle, caption);
    const std::unique_ptr<ui::BusyIndication> busy = ui::busyDisplay().begin({caption, steps.busySeconds});
    ConversionWorkBooks books(request);
    try {
        if (write(books, *busy))
            books.SavePending();
        else
            books.DiscardPending();
    } catch (...) {
        vexlog::WriteCaught("convert", steps.what);
        // Sheets written half way never stay under a workbook's name.
        books.DiscardPending();
        if (steps.tellsEveryFailure || IsAutomationFailure())
            ShowFileSaveError();
    }
    books.ClearAll();
    return books.m_Saved;
}

void ConversionWorkBooks::Open(CGenericWorkBook &workbook, const std::string &baseName,
                               const std::string &suffix, int kind)
{
    // Opening a workbook a second time reuses its entry: it becomes pending again with the new
    // suffix but keeps its first place in the save order.
    if (Opened *opened = Find(workbook)) {
        opened->suffix = suffix;
        opened->isPending = true;
    } else {
        m_Opened.push_back({&workbook, suffix, true});
    }
    // The entry is listed before Create, so if Create throws, the failure path still finds the
    // workbook and empties it.
    workbook.Create(kind != 0 ? kind : m_Request.kind);
    workbook.m_BaseName = baseName;
    workbook.m_Folder = m_Request.folder;
}

bool ConversionWorkBooks::SaveNow(CGenericWorkBook &workbook)
{
    Opened *opened = Find(workbook);
    // Cleared before the save, so a save that fails or throws is not tried again at the end.
    if (opened != nullptr)
        opened->isPending = false;
    const std::string result = SaveWorkBook(workbook, opened != nullptr ? opened->suffix : std::string());
    if (!result.empty())
        m_Saved.push_back(result);
    // A file of many workbooks takes long: the program's other clients are answered between them.
    common::App().AnswerWaitingCalls();
    return !result.empty();
}

void ConversionWorkBooks::Drop(CGenericWorkBook &workbook)
{
    if (Opened *opened = Find(workbook))
        opened->isPending = false;
    workbook.Clear();
}

ConversionWorkBooks::Opened *ConversionWorkBooks::Find(CGenericWorkBook &workbook)
{
    // The pointer returned goes into m_Opened and is valid only until Open adds another entry.
    for (Opened &opened : m_Opened) {
        if (opened.workbook == &workbook)
            return &opened;
    }
    return nullptr;
}

void ConversionWorkBooks::SavePending()
{
    bool isSaving = true;
    for (Opened &opened : m_Opened) {
        if (!opened.isPending)
            continue;
        // With three pending workbooks and a failing second, the first stays in m_Saved and the
        // third is only unflagged, then emptied by ClearAll.
        opened.isPending = false;
        // "File save error" was shown; the workbooks after it are not saved.
        if (isSaving)
            isSaving = SaveNow(*opened.workbook);
    }
}

void ConversionWorkBooks::DiscardPending()
{
    for (Opened &opened : m_Opened) {
        if (opened.isPending)
            opened.workbook->Discard();
        opened.isPending = false;
    }
}

void ConversionWorkBooks::ClearAll()
{
    for (Opened &opened : m_Opened)
        opened.workbook->Clear();
}

std::string ResultListText(const std::vector<std::string> &results)
{
    CMultiArray list;
    for (const std::string &result : results)
        list.Add(result);
    return list.ToString();
}

std::string ConversionOutcome::ResultText() const
{
    return ResultListText(saved);
}

std::vector<std::string> SavedResults(const std::string &result)
{
    return result.empty() ? std::vector<std::string>() : std::vector<std::string>{result};
}

} // namespace convert
