// The tree's clipboard and drag source and its paste: Copy, Cut, the drag of an item, Paste and
// the paste of a drop.

#include "treeclipboard.h"

#include "browser/actions/commandtable.h"
#include "browser/clipboard/clipboardformats.h"
#include "browser/clipboard/filepaste.h"
#include "browser/clipboard/mydroptarget.h"
#include "browser/clipboard/myoledatasource.h"
#include "browser/views/browserdocument.h"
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

// The tree is the QObject parent and deletes this object with itself. The document sits in a
// QPointer, which turns null if the document goes first; StartDrag and PasteFiles test for that.
TreeClipboard::TreeClipboard(BrowserDocument &document, CVexRTreeView &tree)
    : QObject(&tree), m_document(&document), m_tree(tree)
{
    tree.setDragEnabled(true);
    new CMyDropTarget(&tree, this);
    connect(&tree, &CVexRTreeView::dragRequested, this, &TreeClipboard::StartDrag);
    const TreeModel &model = tree.Model();
    // Copy takes the My Measurements root, or an item whose parent is something other than My
    // Computer. A direct child of My Computer is refused, as is any other item without a parent.
    tree.Commands().On(
        ID_EDIT_COPY, [this] { CopyOrCut(true); },
        [this, &model](CommandUI &ui) {
            const TreeItem *item = m_tree.currentItem();
            ui.enabled =
                item != nullptr &&
                (item == model.RootItem(TreeModel::MyMeasurements) ||
                 (item->parent() != nullptr && item->parent() != model.RootItem(TreeModel::MyComputer)));
        });
    // Cut and Paste share one rule.
    auto pasteRule = [this](CommandUI &ui) { ui.enabled = CanPaste(m_tree.currentItem()); };
    tree.Commands().On(
        ID_EDIT_CUT, [this] { CopyOrCut(false); }, pasteRule);
    tree.Commands().On(
        ID_EDIT_PASTE, [this] { OnEditPaste(); }, pasteRule);
}

// The model comes from the item itself, so the rule needs no tree object. A null item, or one in
// another kind of model, gives false before the clipboard is read.
bool TreeClipboard::CanPaste(const TreeItem *item)
{
    const auto *model = item ? qobject_cast<const TreeModel *>(item->model()) : nullptr;
    if (model == nullptr)
        return false;
    const QMimeData *data = QApplication::clipboard()->mimeData();
    // Formats only: asking for a delayed list here would start its download.
    return !model->IsInstrumentItem(item) && item != model->RootItem(TreeModel::MyComputer) &&
           data != nullptr &&
           (data->hasFormat(kTextMime) || data->hasFormat(kUriListMime) ||
            data->hasFormat(kGnomeCopiedFilesMime));
}

void TreeClipboard::CopyOrCut(bool copy)
{
    TreeItem *item = m_tree.currentItem();
    // The selection has to be built first: MakeDropFiles, MakeCopyListBlock and
    // DelayRenderFileList work from what the document then holds. A result of 0 leaves the
    // clipboard as it was.
    const int kind = m_tree.GetSelectedFileIds(item);
    if (kind == 0) {
        ShowMessageId(IDS_DATA_NOT_AVAILABLE);
        return;
    }
    auto *data = new CMyOleDataSource(m_document);
    if (kind == 2) {
        // These files can be named at once, so nothing is delayed. The text is set even when no
        // file list could be made.
        std::vector<std::string> files;
        if (m_document->MakeDropFiles(files))
            SetFileList(*data, files, copy ? kDropEffectCopy : kDropEffectMove);
        SetTextBlock(*data, m_document->MakeCopyListBlock());
    } else {
        // The download waits for a receiver's request. The copy flag plays no part here, since the
        // delayed list is rendered with the copy effect.
        data->DelayRenderFileList(CMyOleDataSource::Clipboard, m_tree.Model().InstrumentNodeOf(item));
    }
    QApplication::clipboard()->setMimeData(data);
}

// Unlike Copy, a drag carries the text only when no file list could be made, and kind 0 gives data
// without content instead of a message.
CMyOleDataSource *TreeClipboard::CreateDragData(const TreeItem *item)
{
    auto *data = new CMyOleDataSource(m_document);
    const int kind = m_tree.GetSelectedFileIds(item);
    if (kind == 2) {
        std::vector<std::string> files;
        if (m_document->MakeDropFiles(files))
            SetFileList(*data, files, kDropEffectCopy);
        else
            SetTextBlock(*data, m_document->MakeCopyListBlock());
    } else if (kind == 1) {
        // Drag mode makes the source refuse the list while a mouse button is down, so hovering
        // over a target starts no download.
        data->DelayRenderFileList(CMyOleDataSource::Drag, m_tree.Model().InstrumentNodeOf(item));
    }
    return data;
}

void TreeClipboard::StartDrag()
{
    if (m_document == nullptr || m_tree.currentItem() == nullptr)
        return;
    auto *drag = new QDrag(&m_tree);
    drag->setMimeData(CreateDragData(m_tree.currentItem()));
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
}

bool TreeClipboard::PasteFiles(const QMimeData *data, const QPoint *point)
{
    if (m_document == nullptr)
        return false;
    WaitCursor wait;
    // The last destination stands unless an item below gives a folder: after a paste into /data, a
    // drop on an instrument item also goes to /data.
    std::string destination = m_document->m_sDestFolder;
    const QMimeData *source = data;
    if (data == nullptr) {
        TreeItem *item = m_tree.currentItem();
        if (m_tree.Model().IsPcItem(item))
            destination = m_tree.Model().GetPcPath(item, false);
        source = m_tree.Model().IsPcItem(item) ? QApplication::clipboard()->mimeData() : nullptr;
    } else if (point != nullptr) {
        // Only a PC folder under the point names a destination.
        TreeItem *item = m_tree.itemAt(*point);
        if (item != nullptr && m_tree.Model().IsPcItem(item) &&
            item != m_tree.Model().RootItem(TreeModel::MyComputer))
            destination = m_tree.Model().GetPcPath(item, false);
    }
    m_document->m_sDestFolder = destination;
    const PastedFiles pasted = source ? TakeFileList(source) : PastedFiles{};
    if (pasted.hasList)
        PasteFileList(pasted, destination);
    m_tree.OnRefresh();
    // Tells whether the source held a file list, not how the copying went.
    return pasted.hasList;
}

void TreeClipboard::OnEditPaste()
{
    PasteFiles(nullptr, nullptr);
    // PasteFiles has refreshed the tree, so the current item is read afresh and may be null.
    if (TreeItem *item = m_tree.currentItem())
        m_tree.SetExpanded(item, true);
}

} // namespace browser
