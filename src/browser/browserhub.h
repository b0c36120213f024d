#pragma once

// What a browser window's tree items stand for, apart from the views that show them: the hub
// lists the item the tree activates into the list's model (and tells the preview and the
// polling that the rows changed), fills the instrument side of the tree as it expands, and
// connects instruments, by hand or one stored template connection after the other. The tree
// only shows its model and reports what the user did; the list only shows its rows and reports
// what it did to the tree's items (a folder refilled, renamed or opened, a node disconnected),
// which the hub makes the tree follow. The views never call each other.
//
// @code
//   BrowserHub &hub = document.Hub();
//   document.SetViews(tree, list, preview);        // wires the hub to the three views
//   tree->setCurrentItem(folder);                   // the tree reports it; the hub lists it
//   hub.ListItem(tree->currentItem(), true);        // lists it again after a command
//   hub.ConnectInstrument("");                      // the chooser, then the 500 ms connect timer
// @endcode
//
// No widget of its own; the document owns it. User-interface thread only. Views deleted
// before the document are noticed (nothing is listed into a view that is gone).

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTimer;

namespace instrument {
class CVexInstrument;
class InstrumentConnector;
} // namespace instrument

namespace browser {

class TreeItem;
class CVexRListView;
class CVexRoamDoc;
class CVexRPreview;
class CVexRTreeView;

class BrowserHub : public QObject {
    Q_OBJECT
public:
    explicit BrowserHub(CVexRoamDoc &document);
    ~BrowserHub() override;

    /// Wires the hub to the window's views (any may be nullptr): the tree's activated items are
    /// listed, its expanding instrument items filled; the list's reports change the tree; Tab
    /// moves between the tree and the list.
    void SetViews(CVexRTreeView *tree, CVexRListView *list, CVexRPreview *preview);

    /// Lists @p item into the list view ("My Instruments", a node's memories, an instrument
    /// folder, a PC folder, a drive or "My Computer"); a selection made meanwhile is listed
    /// afterwards.
    void ListItem(TreeItem *item, bool refresh);
    /// Fills an instrument-side item on its first expansion; "My Instruments" connects the
    /// stored connections. False when the item has no instrument.
    bool ExpandInstrumentItem(TreeItem *item);
    /// The item whose rows the list shows: the tree's selected item, listed already or once
    /// the listing under way ends; nullptr for none.
    TreeItem *ListedItem() const;
    /// Fills tree item @p id again and lists it; nothing when it is gone.
    void RefillItem(int64_t id);
    /// Deletes instrument node @p node from the tree (its instrument leaves the document);
    /// "My Instruments" left empty is filled again on its next expansion.
    void RemoveInstrumentNode(int64_t node);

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

    // ---- The instrument side of the tree --------------------------------------------------

    /// Adds an instrument item under "My Instruments" for @p connection, not connected.
    void InsertInstrumentItem(const std::string &label, const std::string &connection);
    /// The connection texts of the instruments under "My Instruments", in tree order: a
    /// connected instrument's own "getconnection" reply, else (no item, or an instrument that
    /// did not answer) the text the item was stored or connected with; never an empty text.
    std::vector<std::string> InstrumentConnections() const;
    /// Deletes every child of "My Instruments" (ending their connections).
    void DeleteInstrumentItems();
    /// The image of node @p node (a polling result); nothing for a node that is gone.
    void SetInstrumentImage(int64_t node, int image);

private:
    /// The tree selected @p item: the list's folder and the instrument path follow it, and it
    /// is listed unless a listing runs (then it is listed when that one ends).
    void OnItemActivated(TreeItem *item);
    /// Lists a PC item (a root, a drive or a folder), sorted by name.
    void ListPcItem(TreeItem *item);
    /// Lists "My Instruments", a node's memories or an instrument folder; false without a list
    /// view or an instrument.
    bool ListInstrumentItem(TreeItem *item, bool refresh);
    void OnInstrumentConnected();
    /// An instrument connected by hand as @p connection takes the place of one stored text of
    /// that connection that the document keeps unconnected, so a save writes it once.
    void TakeStoredPlace(const std::string &connection);
    /// Adds a node of @p instrument, connected as @p connection, under "My Instruments".
    void AddInstrumentNode(const std::string &connection,
                           std::shared_ptr<instrument::CVexInstrument> instrument);
    /// Connects the next stored connection from the event loop.
    void ScheduleNextStored();
    void ConnectNextStored();
    /// Ends the attempt on a stored connection; one that did not connect is kept by the
    /// document, so saving the template does not lose it, and one that @p failed (was
    /// refused, not cancelled) is named in the report at the end.
    void EndStoredAttempt(bool connected, bool failed);
    /// After the last stored connection: lists the nodes added meanwhile and names the stored
    /// connections that failed, in one message.
    void EndStoredConnections();
    /// The live instrument that connected under @p connection (its stored text or its
    /// "getconnection" reply); nullptr when none.
    std::shared_ptr<instrument::CVexInstrument> ConnectedUnder(const std::string &connection);

    CVexRoamDoc &m_document;
    QPointer<CVexRTreeView> m_tree;
    QPointer<CVexRListView> m_list;
    QPointer<CVexRPreview> m_preview;
    bool m_bListing = false;
    /// Id of an item selected while a listing ran; 0 for none.
    int64_t m_pendingItem = 0;
    QTimer *m_connectTimer = nullptr;
    std::unique_ptr<instrument::InstrumentConnector> m_connector;
    /// Stored connections of a template waiting for their turn.
    std::deque<std::string> m_storedQueue;
    /// The stored connection being connected now; none during a connect by hand.
    std::optional<std::string> m_storedAttempt;
    QTimer *m_storedTimer = nullptr;
    /// Stored connections that failed since the last report.
    std::vector<std::string> m_storedFailures;
    /// Instruments by the texts they connected under, so a text that names one again shares it.
    std::map<std::string, std::weak_ptr<instrument::CVexInstrument>> m_connectedTexts;
    /// Nodes were added without listing "My Instruments" again.
    bool m_relistInstruments = false;
};

} // namespace browser
