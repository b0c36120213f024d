// The list's clipboard and drag source and its paste: Copy, Cut, the drag of the selection,
// Paste and the paste of a drop.

#include "listclipboard.h"

#include "browser/actions/commandtable.h"
#include "browser/clipboard/clipboardformats.h"
#include "browser/clipboard/filepaste.h"
#include "browser/clipboard/mydroptarget.h"
#include "browser/clipboard/myoledatasource.h"
#include "browser/clipboard/treeclipboard.h"
#include "browser/models/treemodel.h"
#include "browser/views/browserdocument.h"
#include "browser/views/vexrlistview.h"
#include "common/appservices.h"
#include "common/fileops.h"
#include "common/instrumentpath.h"
#include "common/listtext.h"
#include "common/messages.h"
#include "common/pathutil.h"
#include "common/stringtable.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QListView>
#include <QTreeView>

using common::JoinPath;
using common::WaitCursor;

namespace browser {

namespace {

/// The data of the selection GetSelectedFileIds built (@p kind as it returned). Kind 2: a file
/// list with @p effect and the names when every item is a PC path, else the copy list's text.
/// Kind 1 (items of an instrument): the names, and a file list fetched at the first request
/// (@p mode). Kind 0: nothing.
CMyOleDataSource *selectionData(BrowserDocument *document, int kind, CMyOleDataSource::Mode mode, int effect)
{
    auto *data = new CMyOleDataSource(document);
    if (kind == 2) {
        std::vector<std::string> files;
        if (document->MakeDropFiles(files)) {
            SetFileList(*data, files, effect);
            SetTextBlock(*data, document->MakeReportListBlock());
        } else {
            SetTextBlock(*data, document->MakeCopyListBlock());
        }
    } else if (kind == 1) {
        // Items of an instrument come from the instrument of the listed folder.
        const TreeItem *item = document->ListedItem();
        const auto *model = item ? qobject_cast<const TreeModel *>(item->model()) : nullptr;
        SetTextBlock(*data, document->MakeReportListBlock());
        data->DelayRenderFileList(mode, model ? model->InstrumentNodeOf(item) : 0);
    }
    return data;
}

} // namespace

ListClipboard::ListClipboard(BrowserDocument &document, CVexRListView &list)
    : QObject(&list), m_document(&document), m_list(list)
{
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(list.DetailsView()),
                                    static_cast<QAbstractItemView *>(list.IconView())})
        new CMyDropTarget(view, this);
    connect(&list, &CVexRListView::dragRequested, this, &ListClipboard::StartDrag);
    list.Commands().On(
        ID_EDIT_COPY, [this] { CopySelection(true); },
        [this](CommandUI &ui) {
            const TreeItem *item = m_document ? m_document->ListedItem() : nullptr;
            const auto *model = item ? qobject_cast<const TreeModel *>(item->model()) : nullptr;
            ui.enabled = model != nullptr && item != model->RootItem(TreeModel::MyComputer) &&
                         !m_list.GetSelectedRows().empty();
        });
    // Paste and Cut share the tree's rule.
    auto pasteRule = [this](CommandUI &ui) {
        ui.enabled = TreeClipboard::CanPaste(m_document ? m_document->ListedItem() : nullptr);
    };
    list.Commands().On(
        ID_EDIT_CUT, [this] { CopySelection(false); }, pasteRule);
    list.Commands().On(
        ID_EDIT_PASTE, [this] { OnEditPaste(); }, pasteRule);
}

void ListClipboard::CopySelection(bool copy)
{
    const int kind = m_list.GetSelectedFileIds();
    if (kind == 0) {
        ShowMessageId(IDS_DATA_NOT_AVAILABLE);
        return;
    }
    QApplication::clipboard()->setMimeData(
        selectionData(m_document, kind, CMyOleDataSource::Clipboard, copy ? kDropEffectCopy : kDropEffectMove));
}

CMyOleDataSource *ListClipboard::CreateDragData()
{
    return selectionData(m_document, m_list.GetSelectedFileIds(), CMyOleDataSource::Drag, kDropEffectCopy);
}

void ListClipboard::StartDrag()
{
    if (m_document == nullptr)
        return;
    auto *drag = new QDrag(m_list.CurrentView());
    drag->setMimeData(CreateDragData());
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}

bool ListClipboard::PasteFiles(const QMimeData *data, const QPoint *point)
{
    WaitCursor wait;
    std::string destination = m_list.GetCurrentFolder();
    if (data == nullptr) {
        if (!FileListOf(QApplication::clipboard()->mimeData())) {
            ShowMessageId(IDS_NO_CLIPBOARD_DATA);
            return false;
        }
    } else if (point != nullptr) {
        if (std::string folder = FolderRowAt(*point); !folder.empty())
            destination = folder;
    }
    const PastedFiles pasted = TakeFileList(data);
    if (!pasted.hasList)
        return false;
    PasteFileList(pasted, destination);
    return true;
}

std::string ListClipboard::FolderRowAt(QPoint point) const
{
    const QModelIndex index = m_list.CurrentView()->indexAt(point);
    if (!index.isValid())
        return std::string();
    const std::string path = JoinPath(m_list.GetCurrentFolder(), m_list.Model().Text(index.row(), 0));
    return IsDirectory(path) ? path : std::string();
}

void ListClipboard::OnEditPaste()
{
    PasteFiles(nullptr, nullptr);
    if (TreeItem *item = m_document ? m_document->ListedItem() : nullptr)
        m_document->ListItem(item, false);
}

} // namespace browser
