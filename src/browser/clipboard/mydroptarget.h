#pragma once

// The drop target of the browser's tree and list: it decides what a drag over them may do and
// brings dropped file lists into PC folders (TreeClipboard::PasteFiles,
// ListClipboard::PasteFiles). One class serves both; it tells them apart by the view it was
// registered for.
//
// @code
//   new CMyDropTarget(treeView, treeClipboard);          // owned by the view, on its viewport
//   new CMyDropTarget(listDetailsView, listClipboard);
// @endcode
//
// A drag is taken only when it brings a file list and a text together, so PC folders dragged
// from the tree and drags of other programs without a text are refused. The tree marks the
// place a drop would go to and scrolls when a drag nears its edges.

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <cstdint>

class QAbstractItemView;
class QMimeData;
class QWidget;

namespace browser {

class CVexRListView;
class ListClipboard;
class TreeClipboard;
class CVexRTreeView;
class TreeItem;

class CMyDropTarget : public QObject {
    Q_OBJECT
public:
    /// Registers the target for @p view's viewport (its drops are accepted from now on).
    /// The drop target of the tree @p view, whose drops @p tree pastes.
    CMyDropTarget(QAbstractItemView *view, TreeClipboard *tree);
    /// The drop target of one of the list's views @p view, whose drops @p list pastes.
    CMyDropTarget(QAbstractItemView *view, ListClipboard *list);

    /// The drop effects answered: 0 none, 1 copy.
    int OnDragEnter(const QMimeData *data, QPoint point);
    int OnDragOver(const QMimeData *data, QPoint point);
    bool OnDrop(const QMimeData *data, QPoint point);
    void OnDragLeave();

    /// True for a drag the views take at all: one that brings a file list and a text.
    static bool IsTakenDrag(const QMimeData *data);

    /// The tree item that shows the drop place; nullptr for none.
    TreeItem *DropHighlight() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int TreeDragOver(CVexRTreeView *tree, const QMimeData *data, QPoint point);
    bool TreeDrop(CVexRTreeView *tree, const QMimeData *data, QPoint point);
    int ListDragOver(CVexRListView *list, QPoint point);
    bool ListDrop(CVexRListView *list, const QMimeData *data, QPoint point);
    void SetHighlight(TreeItem *item);

    explicit CMyDropTarget(QAbstractItemView *view);

    QAbstractItemView *m_view;
    QPointer<TreeClipboard> m_treeClipboard;
    QPointer<ListClipboard> m_listClipboard;
    QWidget *m_viewport;
    int64_t m_highlight = 0;
};

} // namespace browser
