#pragma once

// The browser document: one per browser window. It carries the selection lists through which
// the views hand a selection to the commands, the connection state, the connection texts read
// from a connection template until the hub reconnects them, and it saves and loads connection
// templates (.vxr).
//
// @code
//   CVexRoamDoc doc(nextId());
//   doc.SetViews(tree, list, preview);   // the child frame does this
//   doc.OnNewDocument();
//   doc.OnOpenDocument("/home/u/site.vxr");
// @endcode
//
// Everything runs on the user-interface thread. Errors reach the user through ShowMessage.

#include "browser/actions/commandmap.h"
#include "browser/views/browserdocument.h"
#include "instrument/eventchecker.h"
#include "instrument/polling.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

namespace instrument {
class CVexInstrument;
} // namespace instrument

namespace browser {

class BrowserHub;
class CMeasurementCommands;
class ListClipboard;
class ListInstrumentCommands;
class TreeClipboard;
class TreeInstrumentCommands;
class CVexRTreeView;
class CVexRListView;
class CVexRPreview;

class CVexRoamDoc : public BrowserDocument, public CommandTarget {
    Q_OBJECT
public:
    /// @param id the document's identity for automation (the application's next document id)
    explicit CVexRoamDoc(int id, QObject *parent = nullptr);
    ~CVexRoamDoc() override;

    int GetId() const { return m_id; }

    /// The template file, or empty while the document has none.
    const std::string &GetPathName() const { return m_pathName; }
    /// Remembers @p path as the document's file, names the document after it and adds it to the
    /// recent-file list.
    void SetPathName(const std::string &path);
    const std::string &GetTitle() const override { return m_title; }
    void SetTitle(const std::string &title);

    /// The three views, made by the child frame in this order; the hub is wired to them (the
    /// tree's activated items are listed into the list), and the tree's and the list's
    /// instrument commands and clipboard sides are made for them and installed in their
    /// command maps. Called once, by the child frame.
    void SetViews(CVexRTreeView *tree, CVexRListView *list, CVexRPreview *preview);
    /// The instrument commands of the tree; nullptr before SetViews gave the view.
    TreeInstrumentCommands *GetTreeCommands() const { return m_treeCommands.get(); }
    /// The clipboard and drag sides of the tree and of the list (children of their views);
    /// nullptr before SetViews gave the view, or after it went.
    TreeClipboard *GetTreeClipboard() const;
    ListClipboard *GetListClipboard() const;
    /// What lists the tree's items into the list, fills the instrument side and connects
    /// instruments.
    BrowserHub &Hub() const { return *m_hub; }
    /// The views; nullptr when there is none (callers must test). The views themselves never
    /// ask for one another: they meet through the hub's signals.
    CVexRTreeView *GetTreeView() const;
    CVexRListView *GetListView() const;
    CVexRPreview *GetPreview() const override;
    /// The hub lists @p item (BrowserHub::ListItem).
    void ListItem(TreeItem *item, bool refresh) override;
    /// The hub's listed item (BrowserHub::ListedItem).
    TreeItem *ListedItem() const override;
    /// The hub connects an instrument (BrowserHub::ConnectInstrument).
    void ConnectInstrument(const std::string &request) override;
    /// The measurement commands' context menu (CMeasurementCommands::OnContextMenu).
    void OnListContextMenu(CVexRListView *list, const QPoint &global) override;

    /// New-document initialisation: empties the list and the tree's roots (they are filled
    /// again on their next expansion) and, the first time only, starts the scheduler.
    bool OnNewDocument();
    /// Loads the connection template @p path. False (after a message) when it cannot be read at
    /// all; an unsupported or damaged template is reported and the document stays open.
    bool OnOpenDocument(const std::string &path);
    /// Saves the connections of "My Instruments" to @p path; false (after a message) on failure.
    bool OnSaveDocument(const std::string &path);
    /// Stops the scheduler before the document goes.
    void OnCloseDocument();

    /// Command Save: saves to the document's file, asking for a name when it has none.
    void OnFileSave();
    /// Command Connect: asks the hub to connect an instrument unless a connection is pending.
    void OnConnect();
    /// Command Text dump: writes the state dump into the preview.
    void DumpState();
    /// The state dump's text (lines separated by "\r\n").
    std::string StateDumpText() const;

    /// The scheduler that polls the window's instruments every 15 seconds.
    instrument::EventChecker &Scheduler() { return m_scheduler; }
    /// Documents made from now on read the time from @p clock and start no scheduler thread:
    /// passes run when the caller calls Scheduler().RunDueEvents() (tests). Empty: the system
    /// clock and a thread.
    static void SetSchedulerClock(instrument::EventChecker::Clock clock);

    /// The list's measurement commands (context menu, conversions, overviews, reports); their
    /// handlers are in this document's command map.
    CMeasurementCommands &Measurement() const { return *m_measurement; }

    /// The unescaped instrument path of the instrument item last selected or expanded.
    std::string m_sVexPath;
    /// Connection texts read from a template, waiting for the hub to reconnect them.
    std::vector<std::string> m_StoredConnections;
    /// Stored connections the hub tried and could not connect (cancelled or refused); a save
    /// writes them back, so a template never loses an instrument that was away.
    std::vector<std::string> m_UnconnectedConnections;

signals:
    /// The title or file of the document changed.
    void titleChanged();

private:
    /// Registers the connection checker (every 15 seconds) with the document's scheduler and
    /// starts the scheduler's worker thread.
    void StartScheduler();
    /// Stops the scheduler's worker (serving this thread's events while a pass finishes) and
    /// releases its tasks.
    void StopScheduler();
    /// What a polling pass found, on this thread: images of tree nodes and list rows, levels,
    /// messages of instruments still connected.
    void ApplyNodeImage(int64_t node, int image);
    void ApplyRowState(int64_t node, int image, const std::optional<std::string> &level);
    void ShowPollMessage(int64_t node, const std::string &text);

    instrument::EventChecker m_scheduler;
    instrument::QueuedPollSink m_pollSink;
    instrument::PollTarget m_pollTarget;
    bool m_schedulerThread;

    std::unique_ptr<CMeasurementCommands> m_measurement;
    std::unique_ptr<BrowserHub> m_hub;
    std::unique_ptr<TreeInstrumentCommands> m_treeCommands;
    std::unique_ptr<ListInstrumentCommands> m_listCommands;
    int m_id;
    std::string m_pathName;
    std::string m_title;
    bool m_checkerRegistered = false;
    bool m_closed = false;
    QPointer<CVexRTreeView> m_tree;
    QPointer<CVexRListView> m_list;
    QPointer<CVexRPreview> m_preview;
    QPointer<TreeClipboard> m_treeClipboard;
    QPointer<ListClipboard> m_listClipboard;
};

} // namespace browser
