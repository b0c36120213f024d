#pragma once

// What the views of a browser window, and the commands and the clipboard over them, ask of
// their document: the selection lists through which the views hand a selection to the clipboard
// and the commands, the window's connected instruments, the connection state, the downloads of a
// selection, and which instrument a tree item belongs to, and the few things only the document
// and its hub can do (list a tree item, connect an instrument, show the list's context menu). The
// document (vexroamdoc.h) is the one implementation; this side of it sits below the views, so
// nothing below the document includes it. The views never reach each other through it: what one
// view's action means for the other goes out as a signal that the hub (browserhub.h) handles.
//
// @code
//   BrowserDocument *document = list->GetDocument();
//   document->SetDeleteList(std::move(items));     // a view's selection builder
//   for (const FILE_ID &id : document->DeleteList()) ...
//   document->ListItem(document->ListedItem(), true); // the hub lists the listed item again
//   const FileSelection selection = list->SelectedFiles();    // a command's input, as a value
//   const DownloadResult result = document->DownloadItems(document->m_pConnection, selection);
// @endcode
//
// Everything runs on the user-interface thread.

#include "common/fileid.h"
#include "instrument/download.h"
#include "instrument/instrumentnodes.h"

#include <QObject>
#include <QPoint>

#include <string>
#include <vector>

namespace instrument {
class CVexInstrument;
} // namespace instrument

namespace browser {

class CVexRListView;
class CVexRPreview;
class TreeItem;

/// A selection as a command takes it: the entries, the escaped names of their rows in the same
/// order (the report list; none from the tree), and what was taken (2: PC items or connected
/// instruments, 1: items of an instrument, 0: nothing).
struct FileSelection {
    FileIdList items;
    std::vector<std::string> names;
    int kind = 0;
};

class BrowserDocument : public QObject {
    Q_OBJECT
public:
    explicit BrowserDocument(QObject *parent = nullptr) : QObject(parent) {}
    ~BrowserDocument() override = default;

    /// The document's name as the window's caption shows it.
    virtual const std::string &GetTitle() const = 0;
    /// The preview; nullptr when there is none (callers must test).
    virtual CVexRPreview *GetPreview() const = 0;
    /// Lists @p item of the tree into the list (the hub's work); @p refresh lists it again even
    /// when it is listed already.
    virtual void ListItem(TreeItem *item, bool refresh) = 0;
    /// The tree item whose rows the list shows, the folder its rows are in (the hub's: the
    /// tree's selected item, listed already or once a listing under way ends); nullptr for none.
    virtual TreeItem *ListedItem() const = 0;
    /// Starts connecting an instrument through the hub; @p request as the chooser is offered it.
    virtual void ConnectInstrument(const std::string &request) = 0;
    /// The measurement commands' context menu for the list's selected rows at @p global.
    virtual void OnListContextMenu(CVexRListView *list, const QPoint &global) = 0;

    /// The clipboard format of a file list, the one format DownloadFiles fetches files for.
    static constexpr int kFileListFormat = 15;
    /// Downloads the instrument items of the copy list from the current instrument into the
    /// transfer folder (any other @p format: nothing, and the result names the copy list as it
    /// is). The copy list stays as it is; the result names the local copies.
    /// @return not succeeded while a download runs, without a current instrument, or when a
    ///         request failed
    instrument::DownloadResult DownloadFiles(int format);
    /// Downloads the items of @p selection (with the names of their rows) from @p instrument
    /// into the transfer folder; not succeeded, and nothing asked for, without an instrument or
    /// while a download runs.
    instrument::DownloadResult DownloadItems(instrument::CVexInstrument *instrument,
                                             const FileSelection &selection);

    /// The file list of the copy list: its paths unescaped, in order. False (and no list) when
    /// the copy list is empty or names a connected instrument.
    bool MakeDropFiles(std::vector<std::string> &files) const { return MakeDropFiles(m_CopyList, files); }
    /// The file list of @p list, by the same rule.
    static bool MakeDropFiles(const FileIdList &list, std::vector<std::string> &files);
    /// The paths of the copy list as stored (escaped), joined by ",".
    std::string MakeCopyListBlock() const;
    /// "{" + the names of the report list unescaped, joined by "," + "}".
    std::string MakeReportListBlock() const;

    // ---- The selection lists the views hand to the commands ---------------------------------

    /// The list view's selection for its context menu and the conversion commands.
    const FileIdList &ContextList() const { return m_ContextList; }
    void SetContextList(FileIdList list) { m_ContextList = std::move(list); }
    /// The selection for copy, cut, drag, drop, downloads and the list's instrument commands.
    const FileIdList &CopyList() const { return m_CopyList; }
    /// The escaped names of the rows gathered into the copy list, in the same order.
    const std::vector<std::string> &ReportList() const { return m_ReportList; }
    /// Replaces the copy list by @p items and the report list by @p names.
    void SetCopyList(FileIdList items, std::vector<std::string> names = {});
    /// Empties the copy list and the report list.
    void ClearCopyList() { SetCopyList({}, {}); }
    /// The selection for Delete and the list's instrument commands.
    const FileIdList &DeleteList() const { return m_DeleteList; }
    void SetDeleteList(FileIdList list) { m_DeleteList = std::move(list); }
    void ClearDeleteList() { m_DeleteList.clear(); }

    /// The connected instruments of this window's tree, by node id; owned here.
    instrument::InstrumentNodes &Instruments() { return m_instruments; }
    /// The instrument of an item below "My Instruments" (its node's); nullptr for none.
    instrument::CVexInstrument *ItemInstrument(const TreeItem *item) const;
    /// The instrument of tree node @p node (an instrument row's node id); nullptr for none.
    instrument::CVexInstrument *NodeInstrument(int64_t node) const;
    /// The connection text of the item's instrument (its "getconnection" reply, stored when it
    /// connected; no server round trip); "ERROR" without one.
    std::string ItemConnection(const TreeItem *item) const;
    /// Takes node @p node's instrument out of the window's instruments (it ends when nothing
    /// else holds it, such as a polling pass); it stops being the current instrument.
    void ForgetInstrument(int64_t node);

    /// Set while an instrument download runs; the views show no context menu meanwhile.
    bool m_bRendering = false;
    /// The temporary folder of the last paste or drop on the tree.
    std::string m_sDestFolder;
    /// The instrument listed or expanded last (not owned: its tree node's).
    instrument::CVexInstrument *m_pConnection = nullptr;
    /// A connection is pending; Connect is refused meanwhile.
    bool m_Connecting = false;

protected:
    FileIdList m_ContextList;
    FileIdList m_CopyList;
    FileIdList m_DeleteList;
    std::vector<std::string> m_ReportList;
    instrument::InstrumentNodes m_instruments;
};

} // namespace browser
