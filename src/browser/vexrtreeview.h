#pragma once

// The browser's folder tree (left pane) with the roots "My Instruments", "My Measurements"
// (the measurement folder of the settings) and "My Computer" (the root folder and the mounted
// volumes the Drivemap setting selects). PC items are filled with their subfolders when first
// expanded; selecting an item lists it into the list view and shows its path as the window's
// title. Every item has a stable id (never its address).
//
// @code
//   CVexRTreeView *tree = document->GetTreeView();
//   QTreeWidgetItem *home = tree->RootItem(CVexRTreeView::MyMeasurements);
//   home->setExpanded(true);                  // fills its folders
//   tree->setCurrentItem(home->child(0));     // lists the first folder
//   std::string path = tree->GetPcPath(home->child(0), false);
// @endcode
//
// Paths are absolute; the process's current folder is never used or changed. The instrument
// side ("My Instruments") keeps plain items holding a connection text until the instrument work
// fills it in.

#include "browser/commandmap.h"

#include <QTreeWidget>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CMyOleDataSource;
class CVexInstrument;
class CVexRoamDoc;
class QMimeData;
class InstrumentConnector;
class QTimer;
struct CommandMenu;

class CVexRTreeView : public QTreeWidget, public CommandTarget {
    Q_OBJECT
public:
    enum Root { MyInstruments = 0, MyMeasurements = 1, MyComputer = 2 };
    /// What an item is.
    enum NodeKind { RootNode, DriveNode, FolderNode, ProjectFolderNode, InstrumentNode, InstrumentSideNode };

    explicit CVexRTreeView(CVexRoamDoc *document, QWidget *parent = nullptr);
    ~CVexRTreeView() override;

    CVexRoamDoc *GetDocument() const { return m_document; }

    /// The root item @p root.
    QTreeWidgetItem *RootItem(Root root) const;
    /// Deletes every child of @p root.
    void DeleteChildren(Root root) { DeleteChildren(RootItem(root)); }
    /// Marks @p root to be filled again on its next expansion.
    void ResetItem(Root root) { ResetItem(RootItem(root)); }

    /// The item's stable id; 0 for none.
    static int64_t ItemId(const QTreeWidgetItem *item);
    /// The item with id @p id, or nullptr.
    QTreeWidgetItem *FindItem(int64_t id) const;
    static NodeKind Kind(const QTreeWidgetItem *item);

    bool IsPcItem(const QTreeWidgetItem *item) const;
    bool IsInstrumentItem(const QTreeWidgetItem *item) const;
    /// The folder of a PC item ("" for "My Computer"); with @p display, items under "My
    /// Computer" get "[My Computer] " in front.
    std::string GetPcPath(const QTreeWidgetItem *item, bool display) const;
    /// 0 when @p path (a PC path) is an absolute folder that can be listed, -1 otherwise
    /// (nothing is deleted).
    int ChangeDirectory(const std::string &path);

    /// Clears the filled mark and shows an expand button, so the next expansion fills it again.
    void ResetItem(QTreeWidgetItem *item);
    void DeleteItem(QTreeWidgetItem *item);
    void DeleteChildren(QTreeWidgetItem *item);
    /// Deletes the children, resets the item and expands it again (which refills it).
    void CollapseAndReset(QTreeWidgetItem *item);
    /// Lists @p item into the list view; a selection made meanwhile is listed afterwards.
    void ListItem(QTreeWidgetItem *item, bool refresh);
    /// Fills an item that is being expanded.
    void ExpandItem(QTreeWidgetItem *item);
    void ExpandPcItem(QTreeWidgetItem *item);
    /// Brings the children of a filled PC folder item in step with its folder after the
    /// browser changed it (rename, new folder, download): gone folders leave, new ones come in
    /// their place by name; the others stay as they are, expanded or not. An item not filled
    /// yet is left to its first expansion.
    void SyncPcChildren(QTreeWidgetItem *item);
    /// The filled item of PC folder @p path under "My Measurements", or nullptr.
    QTreeWidgetItem *FindMeasurementFolderItem(const std::string &path) const;
    /// The "My Measurements" folder setting changed: the root is emptied and filled again from
    /// the new folder; when it or an item below it was selected, the root is selected and
    /// listed.
    void OnHomeFolderChanged();
    /// The places of "My Computer" as its children.
    void FillDrives();
    /// Lists a PC item (a root, a drive or a folder) into the list view, sorted by name.
    void ListPcItem(QTreeWidgetItem *item);

    /// Command Refresh: refills and lists the selected item again ("My Instruments": nothing).
    void OnRefresh();
    /// Command Delete: a PC item goes to the trash, an item of an instrument is deleted there,
    /// each after the question; an instrument node is not deleted.
    void OnDelete();
    /// The context menu's commands for @p item (none for no item).
    CommandMenu ContextMenuFor(const QTreeWidgetItem *item) const;
    /// Shows the context menu of the selected item at @p global.
    void OnContextMenu(const QPoint &global);

    /// Adds an instrument item under "My Instruments" for @p connection.
    void InsertInstrumentItem(const std::string &label, const std::string &connection);
    /// The connection texts of the instruments under "My Instruments", in tree order.
    std::vector<std::string> InstrumentConnections() const;
    /// Deletes every child of "My Instruments" (ending their connections).
    void DeleteInstrumentItems() { DeleteChildren(MyInstruments); }

    // ---- The instrument side (instrumenttree.cpp) -------------------------------------------

    /// Starts connecting an instrument: the chooser is offered @p request (empty for a new
    /// instrument); the server's answer is awaited on the 500 ms connect timer. Nothing while
    /// an attempt is pending.
    void ConnectInstrument(const std::string &request);
    /// The connect timer's tick (public so tests can tick without waiting).
    void OnConnectTimer();
    /// Connects the stored connections of a loaded template, one after the other.
    void ReconnectStoredConnections();
    /// The stored connections handed to the tree that are not connected yet: the one being
    /// connected and those waiting for their turn, in file order.
    std::vector<std::string> PendingStoredConnections() const;
    /// The instrument of an item below "My Instruments" (its node's); nullptr for none.
    CVexInstrument *GetItemInstrument(const QTreeWidgetItem *item) const;
    /// The connection text of the item's instrument (its "getconnection" reply, stored when it
    /// connected; no server round trip); "ERROR" without one.
    std::string GetItemConnection(const QTreeWidgetItem *item) const;
    /// The escaped folder names below the item's node joined by ","; with @p withNames the
    /// display form "[My Instruments] [node] A,B".
    std::string GetInstrumentPath(const QTreeWidgetItem *item, bool withNames) const;
    /// Lists "My Instruments", a node's memories or an instrument folder; false without a list
    /// view or an instrument.
    bool ListInstrumentItem(QTreeWidgetItem *item, bool refresh);
    /// Fills an instrument-side item on its first expansion; "My Instruments" connects the
    /// stored connections. False when the item has no instrument.
    bool ExpandInstrumentItem(QTreeWidgetItem *item);
    /// The image of node @p node (a polling result); nothing for a node that is gone.
    void SetInstrumentImage(int64_t node, int image);
    /// The image a node shows now.
    static int InstrumentImage(const QTreeWidgetItem *node);

    /// Commands on "My Instruments" and the selected node.
    void OnConnect();
    void OnDisconnect();
    void OnPollOnOff();
    /// The status dialog, Start, Stop and Setup of the selected node's instrument.
    void OnStatus();
    void OnStart();
    void OnStop();
    void OnSetup();
    /// Downloads the selected folder of an instrument into the measurement folder.
    void OnSendToMyMeasurements();

    // ---- Clipboard, drag and drop (treeclipboard.cpp) --------------------------------------

    /// Makes @p item the copy list: 2 for a PC folder or a connected instrument, 1 for an item
    /// of an instrument, 0 for nothing (roots, drives).
    int GetSelectedFileIds(const QTreeWidgetItem *item);
    /// Copy (@p copy) or Cut of the selected item.
    void CopyOrCut(bool copy);
    /// The data a drag of @p item carries.
    CMyOleDataSource *CreateDragData(const QTreeWidgetItem *item);
    /// Brings the file list of @p data (nullptr: the clipboard) into the PC folder of the item
    /// under @p point, else of the selected item (Paste), else into the last destination.
    bool PasteFiles(const QMimeData *data, const QPoint *point);
    /// Paste: PasteFiles from the clipboard, then the selected item is refreshed and expanded.
    void OnEditPaste();
    /// The rule of Paste and Cut, the list's too: a selected item on the PC side other than
    /// "My Computer", and a clipboard offering a text or a file list.
    bool CanPaste() const;
    /// The id of the instrument node @p item lies under; 0 for none.
    int64_t InstrumentNodeOf(const QTreeWidgetItem *item) const;

protected:
    bool event(QEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    QTreeWidgetItem *newItem(QTreeWidgetItem *parent, const std::string &name, NodeKind kind, int image);
    QTreeWidgetItem *rootOf(const QTreeWidgetItem *item) const;
    void OnSelChanged(QTreeWidgetItem *item);
    void setFrameTitle(const std::string &title);
    void InstallInstrumentCommands();
    void InstallClipboardCommands();
    CommandMenu InstrumentNodeMenu(const QTreeWidgetItem *node) const;
    /// The instrument of the selected node; nullptr when no node with one is selected.
    CVexInstrument *SelectedNodeInstrument() const;
    void OnInstrumentConnected();
    void ConnectNextStored();
    /// Asks, then deletes an item of an instrument there; true when it was deleted.
    bool DeleteInstrumentItem(QTreeWidgetItem *item);
    /// Ends the attempt on a stored connection; one that did not connect is kept by the
    /// document, so saving the template does not lose it.
    void EndStoredAttempt(bool connected);
    /// Takes node @p node's instrument out of the document (it ends when nothing uses it).
    void ForgetInstrument(QTreeWidgetItem *node);

    CVexRoamDoc *m_document;
    bool m_bListing = false;
    int64_t m_nextId = 1;
    /// Id of an item selected while a listing ran; 0 for none.
    int64_t m_pendingItem = 0;
    QTimer *m_connectTimer = nullptr;
    std::unique_ptr<InstrumentConnector> m_connector;
    /// Stored connections of a template waiting for their turn.
    std::deque<std::string> m_storedQueue;
    /// The stored connection being connected now; none during a connect by hand.
    std::optional<std::string> m_storedAttempt;
};
