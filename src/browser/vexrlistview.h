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

#include "browser/commandmap.h"
#include "browser/listinstrumentcommands.h"
#include "browser/listmodel.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CVexRoamDoc;
class QAbstractItemView;
class QListView;
class QStackedLayout;
class QTreeView;

class CVexRListView : public QWidget, public CommandTarget {
    Q_OBJECT
public:
    /// The list's display styles.
    enum Style { Icon, SmallIcon, List, Report };

    explicit CVexRListView(CVexRoamDoc *document, QWidget *parent = nullptr);

    CVexRoamDoc *GetDocument() const { return m_document; }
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
    /// Old name of ClearList, for the document's new-document initialisation.
    void DeleteAllItems() { ClearList(); }
    /// Re-labels the six columns from @p set (titles, widths, hidden width-0 columns).
    void SetColumns(CListModel::ColumnSet set);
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

    /// Gathers the selected rows into the document's m_CopyList and their escaped names into
    /// m_ReportList (both emptied first; nothing without a tree selection).
    ///
    /// @return 2 when the last row taken is a PC item or an instrument, 1 for an item inside an
    ///         instrument, 0 when no row was taken
    int GetSelectedFileIds();
    /// Gathers the selected rows into the document's m_DeleteList (emptied first).
    ///
    /// @return the flags of the last row taken; 0 when none was
    uint32_t GetSelectedItemIds();

    /// The context menu at @p global (screen) for the current selection.
    void OnContextMenu(const QPoint &global);

private:
    void onPressed(const QModelIndex &index);
    void applyColumnWidths();

    CVexRoamDoc *m_document;
    CListModel m_model;
    QStackedLayout *m_stack = nullptr;
    QTreeView *m_details = nullptr;
    QListView *m_icons = nullptr;
    Style m_style = Report;
    std::string m_strCurrentFolder;
    std::array<bool, 10> m_sortAscending;
    CListInstrumentCommands m_instrumentCommands{*this};
};
