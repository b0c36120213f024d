#pragma once

// The browser's folder tree (left pane): a view of the tree model (treemodel.h) with the roots
// "My Instruments", "My Measurements" and "My Computer". PC items are filled when first
// expanded; the view reports the item the user selects (itemActivated, with its path as the
// window's title) and the instrument items that expand, and the document's hub (browserhub.h)
// lists and fills them. The tree's own commands: Refresh and Delete; the document adds the
// clipboard and drag source (clipboard/treeclipboard.h) and the instrument commands
// (commands/treeinstrumentcommands.h).
//
// @code
//   CVexRTreeView *tree = document->GetTreeView();
//   TreeItem *home = tree->Model().RootItem(CVexRTreeView::MyMeasurements);
//   tree->SetExpanded(home, true);            // fills its folders
//   tree->setCurrentItem(home->child(0));     // the hub lists the first folder
//   std::string path = tree->Model().GetPcPath(home->child(0), false);
// @endcode
//
// Paths are absolute; the process's current folder is never used or changed. The instrument
// side ("My Instruments") keeps plain items holding a connection text until the instrument work
// fills it in.

#include "browser/actions/commandmap.h"
#include "browser/models/treemodel.h"
#include "browser/views/browserdocument.h"
#include "browser/views/instrumentitemcommands.h"

#include <QPointer>
#include <QTreeView>

#include <cstdint>
#include <string>
#include <vector>

namespace browser {

struct CommandMenu;

class CVexRTreeView : public QTreeView, public CommandTarget {
    Q_OBJECT
public:
    using Root = TreeModel::Root;
    static constexpr Root MyInstruments = TreeModel::MyInstruments;
    static constexpr Root MyMeasurements = TreeModel::MyMeasurements;
    static constexpr Root MyComputer = TreeModel::MyComputer;

    explicit CVexRTreeView(BrowserDocument *document, QWidget *parent = nullptr);
    ~CVexRTreeView() override;

    BrowserDocument *GetDocument() const { return m_document; }
    /// The items this view shows.
    TreeModel &Model() const { return *m_model; }

    /// The selected item; nullptr for none.
    TreeItem *currentItem() const;
    /// Selects @p item (nullptr: none), which lists it.
    void setCurrentItem(TreeItem *item);
    /// The item at @p point of the viewport; nullptr for none.
    TreeItem *itemAt(const QPoint &point) const;
    /// The rectangle of @p item in the viewport.
    QRect visualItemRect(const TreeItem *item) const;
    /// Expands (which fills an item on its first expansion) or collapses @p item.
    void SetExpanded(TreeItem *item, bool expanded);
    bool IsExpanded(const TreeItem *item) const;

    /// Deletes every child of @p root.
    void DeleteChildren(Root root) { DeleteChildren(m_model->RootItem(root)); }
    /// Marks @p root to be filled again on its next expansion.
    void ResetItem(Root root) { ResetItem(m_model->RootItem(root)); }

    /// Clears the filled mark and shows an expand button, so the next expansion fills it again.
    void ResetItem(TreeItem *item);
    void DeleteItem(TreeItem *item);
    void DeleteChildren(TreeItem *item);
    /// Deletes the children, resets the item and expands it again (which refills it).
    void CollapseAndReset(TreeItem *item);
    /// Fills an item that is being expanded: a PC item with its folders; an instrument item is
    /// reported (instrumentItemExpanding) for the instrument work to fill.
    void ExpandItem(TreeItem *item);
    /// Brings the children of a filled PC folder item in step with its folder after the
    /// browser changed it (rename, new folder, download): gone folders leave, new ones come in
    /// their place by name; the others stay as they are, expanded or not. An item not filled
    /// yet is left to its first expansion.
    void SyncPcChildren(TreeItem *item);
    /// The "My Measurements" folder setting changed: the root is emptied and filled again from
    /// the new folder; when it or an item below it was selected, the root is selected and
    /// listed.
    void OnHomeFolderChanged();
    /// The pane that Tab moves the focus to (the list; the hub sets it); nullptr: Tab moves on
    /// as usual.
    void SetNextPane(QWidget *pane) { m_nextPane = pane; }

    /// Command Refresh: refills and lists the selected item again ("My Instruments": nothing).
    void OnRefresh();
    /// Command Delete: a PC item goes to the trash, an item of an instrument is deleted there,
    /// each after the question; an instrument node is not deleted.
    void OnDelete();
    /// The context menu's commands for @p item (none for no item).
    CommandMenu ContextMenuFor(const TreeItem *item) const;
    /// Shows the context menu of the selected item at @p global.
    void OnContextMenu(const QPoint &global);

    /// The instrument commands that give a node its menu and delete instrument items (not
    /// owned; nullptr: none, so nodes get no menu and instrument items are not deleted).
    void SetInstrumentCommands(InstrumentItemCommands *commands) { m_instrumentCommands = commands; }

    // ---- The selection the clipboard and the commands start from ------------------------------

    /// The selection @p item stands for, as a command takes it (no names): a PC folder or a
    /// connected instrument (kind 2), an item of an instrument (kind 1), or nothing (roots,
    /// drives; also without a document). The document's lists are not touched.
    FileSelection SelectedFiles(const TreeItem *item) const;
    /// Makes SelectedFiles(@p item) the copy list (the clipboard's and the drag's selection);
    /// its kind.
    int GetSelectedFileIds(const TreeItem *item);

    /// Focuses the tree and selects the child of @p item named @p name (a drive's by its path),
    /// which lists it; @p item is expanded first and filled again when the child is new since
    /// it was filled. Nothing is selected when there is no such child.
    void SelectChild(TreeItem *item, const std::string &name);

signals:
    /// The selected item changed to @p current (nullptr: none).
    void currentItemChanged(TreeItem *current, TreeItem *previous);
    /// @p item (nullptr: none) was selected, to be listed; @p title names it for the window's
    /// caption (its path, or the document's name).
    void itemActivated(TreeItem *item, const QString &title);
    /// A command changed what @p item shows (Refresh: @p refresh, Delete, a new measurement
    /// folder): it is to be listed again.
    void listRequested(TreeItem *item, bool refresh);
    /// Instrument item @p item is being expanded and is to be filled.
    void instrumentItemExpanding(TreeItem *item);
    /// The user starts dragging the selected item (the clipboard side, treeclipboard.h, makes
    /// the data and runs the drag).
    void dragRequested();

protected:
    bool event(QEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    /// Names the selected item for the caption and reports it (itemActivated).
    void OnSelChanged(TreeItem *item);

    BrowserDocument *m_document;
    TreeModel *m_model;
    QPointer<QWidget> m_nextPane;
    InstrumentItemCommands *m_instrumentCommands = nullptr;
};

} // namespace browser
