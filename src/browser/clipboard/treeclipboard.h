#pragma once

// The tree's clipboard and drag source and its paste: Copy and Cut of the selected item, the
// drag of an item, Paste, and the paste of a drop on the tree (through the tree's drop target,
// mydroptarget.h). The selection builder it starts from is the tree's
// (CVexRTreeView::GetSelectedFileIds).
//
// @code
//   auto *clipboard = new TreeClipboard(document, *tree);   // the document, in SetViews
//   clipboard->CopyOrCut(true);                              // what Copy runs
//   clipboard->PasteFiles(nullptr, nullptr);                 // the clipboard into the selected folder
// @endcode
//
// A child of the tree, so it goes with it; its commands sit in the tree's command map.
// User-interface thread only.

#include <QObject>
#include <QPoint>
#include <QPointer>

class QMimeData;

namespace browser {

class BrowserDocument;
class CMyOleDataSource;
class CVexRTreeView;
class TreeItem;

class TreeClipboard : public QObject {
    Q_OBJECT
public:
    /// Installs Copy, Cut and Paste in @p tree's command map, the drop target on its viewport
    /// and the drag of its selected item.
    TreeClipboard(BrowserDocument &document, CVexRTreeView &tree);

    /// Copy (@p copy) or Cut of the selected item.
    void CopyOrCut(bool copy);
    /// The data a drag of @p item carries.
    CMyOleDataSource *CreateDragData(const TreeItem *item);
    /// Brings the file list of @p data (nullptr: the clipboard) into the PC folder of the item
    /// under @p point, else of the selected item (Paste), else into the last destination.
    bool PasteFiles(const QMimeData *data, const QPoint *point);
    /// Paste: PasteFiles from the clipboard, then the selected item is refreshed and expanded.
    void OnEditPaste();
    /// The rule of Paste and Cut, the list's too: @p item (the tree's selected item, which the
    /// list shows) on the PC side other than "My Computer", and a clipboard offering a text or a
    /// file list.
    static bool CanPaste(const TreeItem *item);

private:
    /// Drags the selected item.
    void StartDrag();

    QPointer<BrowserDocument> m_document;
    CVexRTreeView &m_tree;
};

} // namespace browser
