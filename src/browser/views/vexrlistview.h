#pragma once

// The browser's file list (upper right pane): the rows of the item selected in the tree, over
// one CListModel, shown in one of four styles: details (a table with the six columns), large
// icons, small icons and list. A click on a column header sorts by that column and flips its
// direction; a left click on a row shows its description in the preview.
//
// @code
//   CVexRListView *list = document->GetListView();
//   list->ClearList();
//   list->SetColumns(CListModel::PcColumns);
//   ListPcFolder(list->Model(), folder);
//   list->SortByColumn(0);
//   for (int row : list->GetSelectedRows()) ... list->Model().Record(row) ...
// @endcode

#include "browser/actions/commandmap.h"
#include "browser/models/listmodel.h"
#include "browser/views/browserdocument.h"

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class QAbstractItemView;
class QListView;
class QStackedLayout;
class QTreeView;

namespace browser {

class TreeItem;
class TreeModel;

class CVexRListView : public QWidget, public CommandTarget {
    Q_OBJECT
public:
    /// The list's display styles.
    enum Style { Icon, SmallIcon, List, Report };

    explicit CVexRListView(BrowserDocument *document, QWidget *parent = nullptr);

    BrowserDocument *GetDocument() const { return m_document; }
    CListModel &Model() { return m_model; }
    const CListModel &Model() const { return m_model; }

    Style GetStyle() const { return m_style; }
    /// Changes only the display style.
    void SetStyle(Style style);
    /// Arranges the items, snapping them to the grid.
    void Arrange();
    /// The details table and the view of the three icon and list styles.
    QTreeView *DetailsView() const { return m_details; }
    QListView *IconView() const { return m_icons; }
    /// The view the current style shows.
    QAbstractItemView *CurrentView() const;

    /// Deletes every row and releases their records; the empty-list text goes too.
    void ClearList();
    /// Re-labels the six columns from @p set (titles, widths, hidden width-0 columns).
    void SetColumns(CListModel::ColumnSet set);
    /// Widens @p column, when narrower, to show the whole of its widest text and its title
    /// (columns of numbers whose size the set's width cannot foresee); never narrows it.
    void FitColumnToContents(int column);
    /// The text shown while the list has no rows (why a folder could not be listed).
    void SetEmptyText(const QString &text);
    QString GetEmptyText() const;

    /// The PC folder of the rows (the transfer folder for instrument rows); set by the tree.
    const std::string &GetCurrentFolder() const { return m_strCurrentFolder; }
    void SetCurrentFolder(const std::string &folder) { m_strCurrentFolder = folder; }

    /// Sorts by @p column in its current direction (the direction is kept).
    void SortByColumn(int column);
    /// A header click: sorts by @p column, then flips its direction.
    void OnColumnClick(int column);
    /// True when the next sort by @p column is ascending.
    bool IsSortAscending(int column) const;

    /// Selected rows in list order.
    std::vector<int> GetSelectedRows() const;
    /// Selects exactly the rows @p rows (tests and commands that reselect).
    void SelectRows(const std::vector<int> &rows);

    /// Writes the description of @p row into the document's preview.
    void ShowPreview(int row);

    /// The context menu at @p global (screen) for the current selection.
    void OnContextMenu(const QPoint &global);

    // ---- File operations (listfileops.cpp) -------------------------------------------------

    /// Fills the document's delete list from the selected rows; the flags of the last row
    /// taken, 0 when none was.
    uint32_t GetSelectedItemIds();
    /// Delete: PC rows to the trash, instrument items deleted on their instrument, each after
    /// the question; then the tree item is listed again.
    void OnDelete();
    /// New folder: "New Folder", "New Folder2" .. "New Folder9" in the listed PC folder, its
    /// label then edited.
    void OnNewFolder();
    /// Rename: edits the label of the first selected PC row.
    void OnRename();
    /// A label edit of @p row ended with @p text (UTF-8): renames the entry unless the text is
    /// empty or no plain name ("/" in it, "." or "..").
    void OnEndLabelEdit(int row, const std::string &text);
    /// Opens the first selected folder-like row in the tree.
    void OpenItem();
    /// A double-click on @p row: folder-like rows open in the tree, PC documents (no
    /// measurement files) with their desktop program.
    void OnLButtonDblClk(int row);
    /// Refresh: lists the tree's selected item again.
    void OnRefresh();
    /// The row whose name is @p name without regard to case; -1 for none.
    int FindRowByName(const std::string &name) const;

    /// The selected rows as a command takes them: their entries and escaped names, 2 for PC
    /// items or connected instruments, 1 for items of an instrument, 0 when nothing was taken
    /// (also when the listed item is of neither side). The document's lists are not touched.
    FileSelection SelectedFiles() const;
    /// Makes SelectedFiles() the copy list and the report list (the clipboard's and the list's
    /// Start, Stop and Setup selection); its kind. Without a listed item of either side the
    /// lists stay as they are and the answer is 0.
    int GetSelectedFileIds();

    /// The pane that Tab moves the focus to (the tree; the hub sets it); nullptr: Tab stays.
    void SetNextPane(QWidget *pane) { m_nextPane = pane; }

signals:
    /// The user starts dragging the selection (the clipboard side, listclipboard.h, makes the
    /// data and runs the drag).
    void dragRequested();
    // What the list or its commands did to what the tree shows; the hub (browserhub.h) makes
    // the tree follow. The list never reaches the tree itself.
    /// The folder of tree item @p item changed (a new folder, a delete, files sent from an
    /// instrument): the item is to be filled and listed again; nothing when it is gone.
    void refillRequested(int64_t item);
    /// A folder row of tree item @p item was renamed: the tree's folders below it follow.
    void foldersChanged(TreeItem *item);
    /// Files arrived in "My Measurements": the tree's folders below it follow.
    void measurementsChanged();
    /// The user opens the folder-like row @p name of tree item @p item: the tree selects it.
    void openRequested(TreeItem *item, const std::string &name);
    /// Instrument node @p node was disconnected from the list: it leaves the tree.
    void nodeDisconnected(int64_t node);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void InstallFileCommands();
    /// The document's listed item, the folder of the rows, and its model; nullptr for none.
    TreeItem *ListedItem(const TreeModel *&model) const;
    /// Whether the file commands' rule holds for the listed item: neither "My Instruments" nor
    /// "My Computer".
    bool TreeRuleHolds() const;
    /// What the selected rows' names are joined to: the tree item's escaped PC folder with a
    /// final "/", or its instrument path; false for no item or one of neither side.
    bool SelectionBase(std::string &base) const;
    void onPressed(const QModelIndex &index);
    void applyColumnWidths();

    BrowserDocument *m_document;
    CListModel m_model;
    QStackedLayout *m_stack = nullptr;
    QTreeView *m_details = nullptr;
    QListView *m_icons = nullptr;
    Style m_style = Report;
    std::string m_strCurrentFolder;
    std::array<bool, 10> m_sortAscending;
    QPointer<QWidget> m_nextPane;
};

} // namespace browser
