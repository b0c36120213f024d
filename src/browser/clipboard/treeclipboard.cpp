// The tree's clipboard and drag source and its paste: the selection builder for one item, Copy,
// Cut, the drag of an item, Paste and the paste of a drop.

#include "browser/clipboard/clipboardformats.h"
#include "browser/commands/commandtable.h"
#include "browser/clipboard/filepaste.h"
#include "browser/clipboard/mydroptarget.h"
#include "browser/clipboard/myoledatasource.h"
#include "browser/vexroamdoc.h"
#include "browser/views/vexrtreeview.h"
#include "common/appservices.h"
#include "common/listtext.h"
#include "common/messages.h"
#include "common/stringtable.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>

using common::WaitCursor;
namespace fileflags = common::fileflags;

namespace browser {

void CVexRTreeView::InstallClipboardCommands()
{
    setDragEnabled(true);
    new CMyDropTarget(this);
    Commands().On(
        ID_EDIT_COPY, [this] { CopyOrCut(true); },
        [this](CommandUI &ui) {
            const TreeItem *item = currentItem();
            ui.enabled =
                item != nullptr && (item == RootItem(MyMeasurements) ||
                                    (item->parent() != nullptr && item->parent() != RootItem(MyComputer)));
        });
    // Cut and Paste share one rule.
    auto pasteRule = [this](CommandUI &ui) { ui.enabled = CanPaste(); };
    Commands().On(ID_EDIT_CUT, [this] { CopyOrCut(false); }, pasteRule);
    Commands().On(ID_EDIT_PASTE, [this] { OnEditPaste(); }, pasteRule);
}

bool CVexRTreeView::CanPaste() const
{
    const TreeItem *item = currentItem();
    const QMimeData *data = QApplication::clipboard()->mimeData();
    // Formats only: asking for a delayed list here would start its download.
    return item != nullptr && !IsInstrumentItem(item) && item != RootItem(MyComputer) && data != nullptr &&
           (data->hasFormat(kTextMime) || data->hasFormat(kUriListMime) || data->hasFormat(kGnomeCopiedFilesMime));
}

int CVexRTreeView::GetSelectedFileIds(const TreeItem *item)
{
    if (m_document == nullptr)
        return 0;
    m_document->ClearCopyList();
    if (item == nullptr)
        return 0;
    FILE_ID id;
    int kind = 0;
    if (IsPcItem(item)) {
        if (item == RootItem(MyComputer) || item->parent() == RootItem(MyComputer))
            return 0;
        id = {0, fileflags::PcItem | fileflags::Folder, EscapeListText(GetPcPath(item, false)), {}, {}};
        kind = 2;
    } else if (IsInstrumentItem(item)) {
        if (item == RootItem(MyInstruments))
            return 0;
        if (item->parent() == RootItem(MyInstruments)) {
            id = {0, fileflags::MeasurementData | fileflags::Instrument,
                  "{vexsrv,{" + GetItemConnection(item) + "}}", {}, {}};
            kind = 2;
        } else {
            id = {0, fileflags::MeasurementData, "{" + GetInstrumentPath(item, false) + "}", {}, {}};
            kind = 1;
        }
    } else {
        return 0;
    }
    m_document->SetCopyList({id});
    return kind;
}

void CVexRTreeView::CopyOrCut(bool copy)
{
    TreeItem *item = currentItem();
    const int kind = GetSelectedFileIds(item);
    if (kind == 0) {
        ShowMessageId(IDS_DATA_NOT_AVAILABLE);
        return;
    }
    auto *data = new CMyOleDataSource(m_document);
    if (kind == 2) {
        std::vector<std::string> files;
        if (m_document->MakeDropFiles(files))
            SetFileList(*data, files, copy ? kDropEffectCopy : kDropEffectMove);
        SetTextBlock(*data, m_document->MakeCopyListBlock());
    } else {
        data->DelayRenderFileList(CMyOleDataSource::Clipboard, m_model->InstrumentNodeOf(item));
    }
    QApplication::clipboard()->setMimeData(data);
}

CMyOleDataSource *CVexRTreeView::CreateDragData(const TreeItem *item)
{
    auto *data = new CMyOleDataSource(m_document);
    const int kind = GetSelectedFileIds(item);
    if (kind == 2) {
        std::vector<std::string> files;
        if (m_document->MakeDropFiles(files))
            SetFileList(*data, files, kDropEffectCopy);
        else
            SetTextBlock(*data, m_document->MakeCopyListBlock());
    } else if (kind == 1) {
        data->DelayRenderFileList(CMyOleDataSource::Drag, m_model->InstrumentNodeOf(item));
    }
    return data;
}

void CVexRTreeView::startDrag(Qt::DropActions)
{
    if (m_document == nullptr || currentItem() == nullptr)
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(CreateDragData(currentItem()));
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
}

bool CVexRTreeView::PasteFiles(const QMimeData *data, const QPoint *point)
{
    if (m_document == nullptr)
        return false;
    WaitCursor wait;
    std::string destination = m_document->m_sDestFolder;
    const QMimeData *source = data;
    if (data == nullptr) {
        TreeItem *item = currentItem();
        if (IsPcItem(item))
            destination = GetPcPath(item, false);
        source = IsPcItem(item) ? QApplication::clipboard()->mimeData() : nullptr;
    } else if (point != nullptr) {
        // Only a PC folder under the point names a destination.
        TreeItem *item = itemAt(*point);
        if (item != nullptr && IsPcItem(item) && item != RootItem(MyComputer))
            destination = GetPcPath(item, false);
    }
    m_document->m_sDestFolder = destination;
    const PastedFiles pasted = source ? TakeFileList(source) : PastedFiles{};
    if (pasted.hasList)
        PasteFileList(pasted, destination);
    OnRefresh();
    return pasted.hasList;
}

void CVexRTreeView::OnEditPaste()
{
    PasteFiles(nullptr, nullptr);
    if (TreeItem *item = currentItem())
        SetExpanded(item, true);
}

} // namespace browser
