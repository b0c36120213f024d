#pragma once

// The list's clipboard and drag source and its paste: Copy and Cut of the selected rows, the
// drag of the selection, Paste, and the paste of a drop on the list (through the drop targets on
// its two views, mydroptarget.h). The selection builder it starts from is the list's
// (CVexRListView::GetSelectedFileIds).
//
// @code
//   auto *clipboard = new ListClipboard(document, *list);   // the document, in SetViews
//   clipboard->CopySelection(true);                          // what Copy runs
//   clipboard->PasteFiles(nullptr, nullptr);                 // the clipboard into the listed folder
// @endcode
//
// A child of the list, so it goes with it; its commands sit in the list's command map.
// User-interface thread only.

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <string>

class QMimeData;

namespace browser {

class BrowserDocument;
class CMyOleDataSource;
class CVexRListView;

class ListClipboard : public QObject {
    Q_OBJECT
public:
    /// Installs Copy, Cut and Paste in @p list's command map, the drop targets on its views and
    /// the drag of its selection.
    ListClipboard(BrowserDocument &document, CVexRListView &list);

    /// Copy (@p copy) or Cut: the selection onto the clipboard.
    void CopySelection(bool copy);
    /// The data a drag of the selection carries (built from a fresh selection).
    CMyOleDataSource *CreateDragData();
    /// The path of the row under @p point (viewport coordinates of the current view) in the
    /// listed folder when that row is a folder; empty otherwise.
    std::string FolderRowAt(QPoint point) const;
    /// Brings the file list of @p data (nullptr: the clipboard) into the listed folder, or into
    /// the folder row under @p point.
    bool PasteFiles(const QMimeData *data, const QPoint *point);
    /// Paste: PasteFiles from the clipboard, then the tree's item is listed again.
    void OnEditPaste();

private:
    /// Drags the selection.
    void StartDrag();

    QPointer<BrowserDocument> m_document;
    CVexRListView &m_list;
};

} // namespace browser
