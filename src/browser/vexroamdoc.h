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

#include "browser/commands/commandmap.h"
#include "common/fileid.h"
#include "instrument/download.h"
#include "instrument/eventchecker.h"
#include "instrument/instrumentnodes.h"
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
class CVexRTreeView;
class CVexRListView;
class CVexRPreview;

class CVexRoamDoc : public QObject, public CommandTarget {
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
    const std::string &GetTitle() const { return m_title; }
    void SetTitle(const std::string &title);

    /// The three views, made by the child frame in this order; the hub is wired to them (the
    /// tree's activated items are listed into the list).
    void SetViews(CVexRTreeView *tree, CVexRListView *list, CVexRPreview *preview);
    /// What lists the tree's items into the list, fills the instrument side and connects
    /// instruments.
    BrowserHub &Hub() const { return *m_hub; }
    /// The views; nullptr when there is none (callers must test).
    CVexRTreeView *GetTreeView() const;
    CVexRListView *GetListView() const;
    CVexRPreview *GetPreview() const;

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

    /// The clipboard format of a file list, the one format DownloadFiles fetches files for.
    static constexpr int kFileListFormat = 15;
    /// Downloads the instrument items of the copy list from the current instrument into the
    /// transfer folder (any other @p format: nothing, and the result names the copy list as it
    /// is). The copy list stays as it is; the result names the local copies.
    /// @return not succeeded while a download runs, without a current instrument, or when a
    ///         request failed
    instrument::DownloadResult DownloadFiles(int format);
    /// Downloads @p items (the escaped names of their rows in @p names) from @p instrument into
    /// the transfer folder; not succeeded, and nothing asked for, while a download runs.
    instrument::DownloadResult DownloadItems(instrument::CVexInstrument &instrument, const FileIdList &items,
                                             const std::vector<std::string> &names);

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
    /// The scheduler that polls them every 15 seconds.
    instrument::EventChecker &Scheduler() { return m_scheduler; }
    /// Documents made from now on read the time from @p clock and start no scheduler thread:
    /// passes run when the caller calls Scheduler().RunDueEvents() (tests). Empty: the system
    /// clock and a thread.
    static void SetSchedulerClock(instrument::EventChecker::Clock clock);

    /// The list's measurement commands (context menu, conversions, overviews, reports); their
    /// handlers are in this document's command map.
    CMeasurementCommands &Measurement() const { return *m_measurement; }

    /// Set while an instrument download runs; the views show no context menu meanwhile.
    bool m_bRendering = false;
    /// The temporary folder of the last paste or drop on the tree.
    std::string m_sDestFolder;
    /// The instrument listed or expanded last (not owned: its tree node's).
    instrument::CVexInstrument *m_pConnection = nullptr;
    /// A connection is pending; Connect is refused meanwhile.
    bool m_Connecting = false;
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

    FileIdList m_ContextList;
    FileIdList m_CopyList;
    FileIdList m_DeleteList;
    std::vector<std::string> m_ReportList;
    instrument::InstrumentNodes m_instruments;
    instrument::EventChecker m_scheduler;
    instrument::QueuedPollSink m_pollSink;
    instrument::PollTarget m_pollTarget;
    bool m_schedulerThread;

    std::unique_ptr<CMeasurementCommands> m_measurement;
    std::unique_ptr<BrowserHub> m_hub;
    int m_id;
    std::string m_pathName;
    std::string m_title;
    bool m_checkerRegistered = false;
    bool m_closed = false;
    QPointer<CVexRTreeView> m_tree;
    QPointer<CVexRListView> m_list;
    QPointer<CVexRPreview> m_preview;
};

} // namespace browser
