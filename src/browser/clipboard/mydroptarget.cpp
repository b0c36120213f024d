/*
 * Filters the drag and drop events of a view's viewport and answers them in place of the view.
 * Each event is routed by the kind of view: a tree view takes the tree path, a view inside a list
 * widget the list path. Moves mark the place under the pointer and answer with an effect; a drop
 * hands the data to the clipboard object given at construction, then refreshes what is shown.
 * Because a paste can rebuild the tree, the tree path keeps item ids across it and looks the items
 * up again.
 */
#include "mydroptarget.h"

#include "browser/clipboard/clipboardformats.h"
#include "browser/clipboard/listclipboard.h"
#include "browser/clipboard/treeclipboard.h"
#include "browser/views/browserdocument.h"
#include "browser/views/vexrlistview.h"
#include "browser/views/vexrtreeview.h"
#include "common/instrumentpath.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QScrollBar>

namespace browser {

namespace {

/// How near the tree's edges a drag scrolls it.
constexpr int kScrollMargin = 10;

// Walks up from the view through its parents, since the list widget is an ancestor of the views it
// shows. Gives nullptr for a view outside such a list.
CVexRListView *listOf(QWidget *view)
{
    for (QWidget *w = view; w != nullptr; w = w->parentWidget()) {
        if (auto *list = qobject_cast<CVexRListView *>(w))
            return list;
    }
    return nullptr;
}

} // namespace

// Only the tree's clipboard object is set here, so the list's pointer stays null. Both are guarded
// pointers that turn null when their object is destroyed, hence the test before each paste.
CMyDropTarget::CMyDropTarget(QAbstractItemView *view, TreeClipboard *tree) : CMyDropTarget(view)
{
    m_treeClipboard = tree;
}

CMyDropTarget::CMyDropTarget(QAbstractItemView *view, ListClipboard *list) : CMyDropTarget(view)
{
    m_listClipboard = list;
}

// The view becomes the parent and so deletes the target with itself. The filter sits on the
// viewport, where a scroll area receives its drag events, so the points handled here are viewport
// coordinates.
CMyDropTarget::CMyDropTarget(QAbstractItemView *view) : QObject(view), m_view(view), m_viewport(view->viewport())
{
    view->setAcceptDrops(true);
    view->viewport()->setAcceptDrops(true);
    view->viewport()->installEventFilter(this);
}

// Looks the item up by its id at each call, so an item removed since it was marked is not reached
// through a stale pointer.
TreeItem *CMyDropTarget::DropHighlight() const
{
    auto *tree = qobject_cast<CVexRTreeView *>(m_view);
    return tree ? tree->Model().FindItem(m_highlight) : nullptr;
}

void CMyDropTarget::SetHighlight(TreeItem *item)
{
    // The old mark has to go before m_highlight changes, because DropHighlight finds the item
    // through that field.
    if (TreeItem *old = DropHighlight())
        old->setBackground(QBrush());
    m_highlight = TreeModel::ItemId(item);
    if (item != nullptr)
        item->setBackground(
            m_view->palette().brush(QPalette::Active, QPalette::Highlight).color().lighter(150));
}

bool CMyDropTarget::IsTakenDrag(const QMimeData *data)
{
    // Both a file list and a text, a delayed list counting as offered.
    return data != nullptr && data->hasFormat(kUriListMime) && data->hasFormat(kTextMime);
}

int CMyDropTarget::OnDragEnter(const QMimeData *data, QPoint point)
{
    if (!IsTakenDrag(data))
        return kDropEffectNone;
    return OnDragOver(data, point);
}

int CMyDropTarget::OnDragOver(const QMimeData *data, QPoint point)
{
    if (auto *tree = qobject_cast<CVexRTreeView *>(m_view))
        return TreeDragOver(tree, data, point);
    if (CVexRListView *list = listOf(m_view))
        return ListDragOver(list, point);
    return kDropEffectCopy;
}

void CMyDropTarget::OnDragLeave()
{
    if (qobject_cast<CVexRTreeView *>(m_view))
        SetHighlight(nullptr);
}

bool CMyDropTarget::OnDrop(const QMimeData *data, QPoint point)
{
    if (auto *tree = qobject_cast<CVexRTreeView *>(m_view))
        return TreeDrop(tree, data, point);
    if (CVexRListView *list = listOf(m_view))
        return ListDrop(list, data, point);
    return false;
}

// Marks the drop place, then scrolls one step per move event while the pointer is within the
// margin of an edge. With a viewport 300 pixels high, rect.bottom() is 299, so y from 289 scrolls
// down and y up to 10 scrolls up. The vertical edges are tested first, so a corner scrolls only
// vertically. A move that scrolls answers no effect, so the edge strip takes no drop.
int CMyDropTarget::TreeDragOver(CVexRTreeView *tree, const QMimeData *data, QPoint point)
{
    if (IsInstrumentServerDrop(data)) {
        SetHighlight(tree->Model().RootItem(CVexRTreeView::MyInstruments));
    } else if (TreeItem *item = tree->itemAt(point)) {
        SetHighlight(item == tree->Model().RootItem(CVexRTreeView::MyComputer) || tree->Model().IsPcItem(item)
                         ? item
                         : nullptr);
    }
    const QRect rect = tree->viewport()->rect();
    QScrollBar *vertical = tree->verticalScrollBar();
    QScrollBar *horizontal = tree->horizontalScrollBar();
    if (point.y() >= rect.bottom() - kScrollMargin) {
        vertical->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    } else if (point.y() <= rect.top() + kScrollMargin) {
        vertical->triggerAction(QAbstractSlider::SliderSingleStepSub);
    } else if (point.x() <= rect.left() + kScrollMargin) {
        horizontal->triggerAction(QAbstractSlider::SliderSingleStepSub);
    } else if (point.x() >= rect.right() - kScrollMargin) {
        horizontal->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    } else {
        return kDropEffectCopy;
    }
    return kDropEffectNone;
}

bool CMyDropTarget::TreeDrop(CVexRTreeView *tree, const QMimeData *data, QPoint point)
{
    BrowserDocument *document = tree->GetDocument();
    // Taken before the paste, whose refresh may delete the selected item.
    const int64_t selected = TreeModel::ItemId(tree->currentItem());
    SetHighlight(nullptr);
    if (IsInstrumentServerDrop(data))
        return m_treeClipboard && m_treeClipboard->PasteFiles(data, &point);
    TreeItem *item = tree->itemAt(point);
    if (item == nullptr || document == nullptr)
        return false;
    if (tree->Model().IsPcItem(item) && item != tree->Model().RootItem(CVexRTreeView::MyComputer)) {
        // Items are found again by id: the paste's refresh refills the tree below the selection.
        const int64_t target = TreeModel::ItemId(item);
        // After this call the old item pointer must not be used; it is fetched again by id and may
        // be gone.
        const bool pasted = m_treeClipboard && m_treeClipboard->PasteFiles(data, &point);
        item = tree->Model().FindItem(target);
        if (pasted && item != nullptr) {
            tree->CollapseAndReset(item);
            // The selected item may have been below the one just refilled.
            TreeItem *again = tree->Model().FindItem(selected);
            tree->setCurrentItem(again ? again : item);
        }
        return pasted;
    }
    // Any other item, the My Computer root included, takes no files: the copy list is emptied, the
    // earlier selection is listed again, and the drop is reported as refused.
    document->ClearCopyList();
    if (TreeItem *again = tree->Model().FindItem(selected)) {
        tree->setCurrentItem(again);
        document->ListItem(again, false);
    }
    return false;
}

// The selection itself serves as the drop mark: each move clears it and selects the row under the
// pointer only when that row is a folder. The answer is copy everywhere, as a drop beside a folder
// row goes to the listed folder.
int CMyDropTarget::ListDragOver(CVexRListView *list, QPoint point)
{
    QAbstractItemView *view = list->CurrentView();
    view->selectionModel()->clearSelection();
    if (m_listClipboard && !m_listClipboard->FolderRowAt(point).empty())
        list->SelectRows({view->indexAt(point).row()});
    return kDropEffectCopy;
}

bool CMyDropTarget::ListDrop(CVexRListView *list, const QMimeData *data, QPoint point)
{
    BrowserDocument *document = list->GetDocument();
    // The list's rows are those of the tree's selected item.
    TreeItem *item = document ? document->ListedItem() : nullptr;
    const auto *model = item ? qobject_cast<const TreeModel *>(item->model()) : nullptr;
    if (model == nullptr)
        return false;
    // The My Computer root is excluded because it has no folder of its own to paste into.
    const bool pcFolder = model->IsPcItem(item) && item != model->RootItem(TreeModel::MyComputer);
    if (IsInstrumentServerDrop(data)) {
        // Such a drop goes only into the PC folder row under the cursor.
        if (!pcFolder || !m_listClipboard || m_listClipboard->FolderRowAt(point).empty())
            return false;
        const bool pasted = m_listClipboard && m_listClipboard->PasteFiles(data, &point);
        document->ListItem(item, false);
        return pasted;
    }
    // Here the point is optional in effect: PasteFiles uses the folder row under it, or else the
    // listed folder. The list is read again only after a paste that took place.
    if (pcFolder || item == model->RootItem(TreeModel::MyInstruments)) {
        const bool pasted = m_listClipboard && m_listClipboard->PasteFiles(data, &point);
        if (pasted)
            document->ListItem(item, false);
        return pasted;
    }
    document->ClearCopyList();
    return false;
}

// Returning true ends the handling of a drag event, so the view's own drag and drop code does not
// run on it as well.
bool CMyDropTarget::eventFilter(QObject *watched, QEvent *event)
{
    // Compared by the pointer kept: the view may be half destroyed when its last events come.
    if (watched != m_viewport)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto *drag = static_cast<QDragEnterEvent *>(event);
        const int effect = OnDragEnter(drag->mimeData(), drag->position().toPoint());
        // A drag the views take is taken on entry even where the answer is no effect (the tree
        // scrolls near its edges): a widget that refuses the entry gets no moves until the
        // pointer leaves it again, and a drag that comes in over the tree's edge, as one from
        // the list does, would never reach a folder. The moves answer for each place.
        if (IsTakenDrag(drag->mimeData())) {
            drag->setDropAction(effect == kDropEffectNone ? Qt::IgnoreAction : Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        // Judged anew at each move, so a drag ignored at a scrolling edge is accepted again once
        // the pointer is further in.
        if (OnDragOver(drag->mimeData(), drag->position().toPoint()) == kDropEffectNone) {
            drag->ignore();
        } else {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        }
        return true;
    }
    case QEvent::DragLeave:
        OnDragLeave();
        return true;
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const bool pasted = OnDrop(drop->mimeData(), drop->position().toPoint());
        // The drag's source is told copy even when the data asks for a move: the paste reads the
        // effect from the data and removes the originals itself, so the source has nothing to
        // delete.
        drop->setDropAction(Qt::CopyAction);
        drop->setAccepted(pasted);
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace browser
