/*
 * Ties one browser window together: its views, the hub that lists and connects instruments, the
 * command handlers, the template file and the polling scheduler. SetViews comes before
 * OnNewDocument, whose first call starts the scheduler and gives it the tree. What a polling pass
 * finds comes back through m_pollSink to ApplyNodeImage, ApplyRowState and ShowPollMessage.
 * Connection texts from a template go into m_StoredConnections, and OnSaveDocument gathers them
 * again from there, from the hub and from m_UnconnectedConnections.
 */
#include "vexroamdoc.h"

#include "browser/actions/commandtable.h"
#include "browser/browserhub.h"
#include "browser/clipboard/listclipboard.h"
#include "browser/clipboard/treeclipboard.h"
#include "browser/commands/listinstrumentcommands.h"
#include "browser/commands/measurementcommands.h"
#include "browser/commands/treeinstrumentcommands.h"
#include "browser/templates/connectiontemplate.h"
#include "browser/templates/templatefilechooser.h"
#include "browser/views/vexrlistview.h"
#include "browser/views/vexrpreview.h"
#include "browser/views/vexrtreeview.h"
#include "common/appservices.h"
#include "common/listtext.h"
#include "common/messages.h"
#include "common/pathutil.h"
#include "common/recentfilelist.h"
#include "instrument/download.h"
#include "instrument/vexinstrument.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

using common::AddToRecentFileList;
using common::WaitCursor;
using instrument::ConnectionChecker;
using instrument::CVexInstrument;
using instrument::DownloadInstrumentFiles;
using instrument::DownloadOptionsFromHost;
using instrument::DownloadResult;
using instrument::EventChecker;
namespace fileflags = common::fileflags;

namespace browser {

namespace {

/// The clock of documents made from now on; empty: the system clock (and a scheduler thread).
EventChecker::Clock &SchedulerClock()
{
    static EventChecker::Clock clock;
    return clock;
}

constexpr int32_t kPollInterval = 15;

const char *yesNo(bool value)
{
    return value ? "true" : "false";
}

/// One list line of the dump: label, then each text and " | ", trailing blanks and bars cut.
template <typename Range, typename TextOf>
std::string listLine(const char *label, const Range &range, TextOf textOf)
{
    std::string line = label;
    for (const auto &entry : range)
        line += textOf(entry) + " | ";
    // The texts "a" and "b" after the label "m_ReportList = " give "m_ReportList = a | b". An
    // empty range leaves "m_ReportList =", because the blank after the label is cut as well.
    size_t end = line.find_last_not_of(" |");
    line.erase(end == std::string::npos ? 0 : end + 1);
    return line;
}

} // namespace

// Whether a thread is used is decided here from the clock in force, so a later SetSchedulerClock
// does not change this document. m_pollTarget keeps the addresses of m_instruments and m_pollSink,
// which therefore have to live as long as polling can run.
CVexRoamDoc::CVexRoamDoc(int id, QObject *parent)
    : BrowserDocument(parent), m_scheduler(SchedulerClock()),
      m_pollSink(this), m_pollTarget{&m_instruments, &m_pollSink}, m_schedulerThread(!SchedulerClock()),
      m_measurement(std::make_unique<CMeasurementCommands>(*this)),
      m_hub(std::make_unique<BrowserHub>(*this)), m_id(id)
{
    m_measurement->Install(Commands());
    // A pass hands its results to this thread; they are applied only to what still stands.
    m_pollSink.onNodeImage = [this](int64_t node, int image) { ApplyNodeImage(node, image); };
    m_pollSink.onRowState = [this](int64_t node, int image, const std::optional<std::string> &level) {
        ApplyRowState(node, image, level);
    };
    m_pollSink.onMessage = [this](int64_t node, const std::string &text) { ShowPollMessage(node, text); };
    // The second function only greys the command while a connection is pending; OnConnect tests
    // the same flag itself.
    Commands().On(ID_CONNECT, [this] { OnConnect(); }, [this](CommandUI &ui) { ui.enabled = !m_Connecting; });
    Commands().On(ID_TEXT_DUMP, [this] { DumpState(); });
    Commands().On(ID_FILE_SAVE, [this] { OnFileSave(); });
}

// m_tree is a QPointer and reads as null when the tree went first. A tree that is still there has
// to drop its raw pointer to m_treeCommands, which dies with this document.
CVexRoamDoc::~CVexRoamDoc()
{
    // The tree may outlive the document (a frame's views go after its members).
    if (m_tree)
        m_tree->SetInstrumentCommands(nullptr);
    // Polling has to end before the instruments are cleared, since a pass works on m_instruments
    // through m_pollTarget. When the document was closed earlier this call does nothing.
    OnCloseDocument();
    m_pConnection = nullptr;
    m_instruments.Clear();
}

void CVexRoamDoc::SetSchedulerClock(EventChecker::Clock clock)
{
    SchedulerClock() = std::move(clock);
}

void CVexRoamDoc::SetPathName(const std::string &path)
{
    m_pathName = path;
    SetTitle(GetFileName(path));
    AddToRecentFileList(path);
}

void CVexRoamDoc::SetTitle(const std::string &title)
{
    m_title = title;
    emit titleChanged();
}

namespace {

/// What the measurement commands read of the window's tree and list.
MeasurementViews measurementViews(CVexRTreeView *tree, CVexRListView *list, BrowserHub *hub)
{
    MeasurementViews views;
    views.treeSelection = [tree]() {
        TreeSelection selection;
        const TreeItem *item = tree ? tree->currentItem() : nullptr;
        if (item == nullptr)
            return selection;
        // An item that is neither a PC item nor an instrument item, such as a root might be,
        // returns the selection as it was constructed.
        if (tree->Model().IsPcItem(item)) {
            selection.kind = TreeSelection::PcItem;
            selection.path = tree->Model().GetPcPath(item, false);
        } else if (tree->Model().IsInstrumentItem(item)) {
            selection.kind = TreeSelection::InstrumentItem;
            selection.path = tree->Model().GetInstrumentPath(item, false);
        }
        return selection;
    };
    views.selectedRows = [list]() {
        std::vector<ListRow> rows;
        if (list == nullptr)
            return rows;
        const CListModel &model = list->Model();
        // Column 3 is the hidden fourth column, which holds the node's id in instrument rows.
        for (int row : list->GetSelectedRows())
            rows.push_back(ListRow{model.Text(row, 0), model.Record(row).m_Flags, model.Text(row, 3)});
        return rows;
    };
    views.currentFolder = [list]() { return list ? list->GetCurrentFolder() : std::string(); };
    views.relistTreeSelection = [tree, hub]() {
        if (tree && tree->currentItem())
            hub->ListItem(tree->currentItem(), true);
    };
    return views;
}

} // namespace

void CVexRoamDoc::SetViews(CVexRTreeView *tree, CVexRListView *list, CVexRPreview *preview)
{
    m_tree = tree;
    m_list = list;
    m_preview = preview;
    // The hub already exists here, as the constructor makes it, so its raw pointer can be passed
    // on.
    m_measurement->SetViews(measurementViews(tree, list, m_hub.get()));
    m_hub->SetViews(tree, list, preview);
    if (tree) {
        m_treeCommands = std::make_unique<TreeInstrumentCommands>(*tree);
        m_treeCommands->Install(tree->Commands());
        tree->SetInstrumentCommands(m_treeCommands.get());
        // The clipboard side belongs to the tree, not to the document. The QPointer member turns
        // null when the tree deletes it, so GetTreeClipboard never returns a dangling pointer.
        m_treeClipboard = new TreeClipboard(*this, *tree);
    }
    if (list) {
        m_listClipboard = new ListClipboard(*this, *list);
        m_listCommands = std::make_unique<ListInstrumentCommands>(*list);
        m_listCommands->Install(list->Commands());
    }
}

TreeClipboard *CVexRoamDoc::GetTreeClipboard() const
{
    return m_treeClipboard;
}

ListClipboard *CVexRoamDoc::GetListClipboard() const
{
    return m_listClipboard;
}

CVexRTreeView *CVexRoamDoc::GetTreeView() const
{
    return m_tree;
}

CVexRListView *CVexRoamDoc::GetListView() const
{
    return m_list;
}

CVexRPreview *CVexRoamDoc::GetPreview() const
{
    return m_preview;
}

void CVexRoamDoc::ListItem(TreeItem *item, bool refresh)
{
    m_hub->ListItem(item, refresh);
}

TreeItem *CVexRoamDoc::ListedItem() const
{
    return m_hub->ListedItem();
}

void CVexRoamDoc::ConnectInstrument(const std::string &request)
{
    m_hub->ConnectInstrument(request);
}

void CVexRoamDoc::OnListContextMenu(CVexRListView *list, const QPoint &global)
{
    m_measurement->OnContextMenu(list, global);
}

bool CVexRoamDoc::OnNewDocument()
{
    // OnNewDocument may run again for the same document; without the flag each run would add
    // another connection checker and the instruments would be polled several times.
    if (!m_checkerRegistered) {
        m_checkerRegistered = true;
        StartScheduler();
    }
    if (m_list)
        m_list->ClearList();
    if (m_tree) {
        const CVexRTreeView::Root roots[] = {CVexRTreeView::MyInstruments, CVexRTreeView::MyMeasurements,
                                             CVexRTreeView::MyComputer};
        for (CVexRTreeView::Root root : roots)
            m_tree->DeleteChildren(root);
        for (CVexRTreeView::Root root : roots)
            m_tree->ResetItem(root);
    }
    return true;
}

bool CVexRoamDoc::OnOpenDocument(const std::string &path)
{
    // Loading ends the connections of the instruments now in the tree.
    if (m_tree)
        m_hub->DeleteInstrumentItems();
    // Texts of an earlier load that were never reconnected would otherwise be connected again.
    m_StoredConnections.clear();
    m_UnconnectedConnections.clear();

    ConnectionTemplate content;
    TemplateStatus status = ReadConnectionTemplate(path, content);
    switch (status) {
    case TemplateStatus::Ok:
    case TemplateStatus::Damaged:
    case TemplateStatus::Unsupported:
        // Damaged files pass here too: the texts that could be read are kept and the user is told.
        // They wait in this list until the hub takes them.
        m_StoredConnections = std::move(content.connections);
        if (status != TemplateStatus::Ok)
            ShowMessage(TemplateMessage(status, path, content.header));
        if (status == TemplateStatus::Unsupported) {
            // Nothing of the file was read: the document does not take it as its own, so a
            // save asks for a name instead of replacing the file with an empty template.
            m_pathName.clear();
            // The title still names the file, so OnFileSave can suggest it although the path is
            // empty.
            SetTitle(GetFileName(path));
            return true;
        }
        SetPathName(path);
        return true;
    case TemplateStatus::CannotOpen:
    case TemplateStatus::NotCompoundFile:
    case TemplateStatus::NoContents:
    case TemplateStatus::HeaderDamaged:
        break;
    }
    // The document's path and title are unchanged here, but the instruments in the tree and the
    // waiting texts of an earlier load are already gone.
    ShowMessage(TemplateMessage(status, path, content.header));
    return false;
}

bool CVexRoamDoc::OnSaveDocument(const std::string &path)
{
    // This list starts with the connected instruments and sets the order in the file; the groups
    // below are appended without removing duplicates.
    std::vector<std::string> connections = m_hub->InstrumentConnections();
    // Stored connections that are not connected (yet) stay in the template: the connected
    // instruments first, then those the tree is still trying, then those that failed, then those
    // not handed to the tree yet. Each text is kept as often as the template held it.
    const std::vector<std::string> pending = m_hub->PendingStoredConnections();
    connections.insert(connections.end(), pending.begin(), pending.end());
    connections.insert(connections.end(), m_UnconnectedConnections.begin(), m_UnconnectedConnections.end());
    connections.insert(connections.end(), m_StoredConnections.begin(), m_StoredConnections.end());
    // The path is taken over only after a successful write, so a failed "save as" leaves the
    // document with its former file and title.
    if (!WriteConnectionTemplate(path, connections)) {
        ShowMessage(TemplateWriteMessage(path));
        return false;
    }
    SetPathName(path);
    return true;
}

void CVexRoamDoc::OnCloseDocument()
{
    // Both a closing caller and the destructor come through here; the flag lets the scheduler be
    // stopped only once.
    if (m_closed)
        return;
    m_closed = true;
    StopScheduler();
}

void CVexRoamDoc::OnFileSave()
{
    std::string path = m_pathName;
    if (path.empty()) {
        // Without a tree the dialog simply has no parent window.
        QWidget *parent = m_tree ? m_tree->window() : nullptr;
        // A document named after a template file already carries the extension.
        const bool named = m_title.ends_with(kTemplateExtension);
        // A title "site.vxr" is suggested as it is, while "Window 1" becomes "Window 1.vxr".
        path = ChooseTemplateFile(parent, TemplateDialog::Save, named ? m_title : m_title + kTemplateExtension);
        if (path.empty())
            return;
    }
    // The result can be dropped because OnSaveDocument reports a failure to the user itself.
    OnSaveDocument(path);
}

void CVexRoamDoc::OnConnect()
{
    WaitCursor wait;
    // Direct calls bypass the greyed command, so the pending connection is tested here again.
    // Without a tree nothing is connected.
    if (!m_Connecting && m_tree)
        m_hub->ConnectInstrument("?");
}

std::string CVexRoamDoc::StateDumpText() const
{
    char pointer[64];
    // PRIxPTR prints plain hexadecimal digits on every platform, unlike %p, whose form depends on
    // the C library. A null connection shows as 0x0.
    std::snprintf(pointer, sizeof pointer, "m_pConnection= 0x%" PRIxPTR " ",
                  reinterpret_cast<uintptr_t>(m_pConnection));
    // Only the paths of m_CopyList are unescaped; the other lists appear as they are stored.
    std::vector<std::string> lines = {
        pointer,
        std::string("m_bRendering = ") + yesNo(m_bRendering),
        std::string("m_Connecting = ") + yesNo(m_Connecting),
        "m_sDestFolder= " + m_sDestFolder,
        "m_sVexPath   = " + m_sVexPath,
        listLine("m_CopyList   = ", m_CopyList, [](const FILE_ID &id) { return UnescapeListText(id.m_Path); }),
        listLine("m_ContextList = ", m_ContextList, [](const FILE_ID &id) { return id.m_Path; }),
        listLine("m_DeleteList = ", m_DeleteList, [](const FILE_ID &id) { return id.m_Path; }),
        listLine("m_ReportList = ", m_ReportList, [](const std::string &text) { return text; }),
    };
    std::string text;
    // The separator goes before each line except the first, so the text does not end with a line
    // break.
    for (size_t i = 0; i < lines.size(); ++i)
        text += (i == 0 ? "" : "\r\n") + lines[i];
    return text;
}

void CVexRoamDoc::DumpState()
{
    if (m_preview)
        m_preview->SetText(StateDumpText());
}

void CVexRoamDoc::StartScheduler()
{
    // The scheduler takes the checker over, and StopScheduler has it released through RemoveAll.
    auto *checker = new ConnectionChecker;
    checker->m_Interval = kPollInterval;
    m_scheduler.AddEvent(checker);
    // The poll target and the tree are handed over before the thread starts, so the first pass
    // already finds them. The tree pointer is null when no view was set.
    m_scheduler.SetWords(&m_pollTarget, m_tree.data());
    // With a replaced clock no thread runs, and passes happen only when the caller invokes
    // RunDueEvents.
    if (m_schedulerThread)
        m_scheduler.StartThread();
}

void CVexRoamDoc::StopScheduler()
{
    // The worker is stopped before the tasks are removed, because a pass still under way uses
    // them.
    m_scheduler.StopAll();
    m_scheduler.RemoveAll();
}

void CVexRoamDoc::ApplyNodeImage(int64_t node, int image)
{
    m_hub->SetInstrumentImage(node, image);
}

void CVexRoamDoc::ApplyRowState(int64_t node, int image, const std::optional<std::string> &level)
{
    // Results arrive later than the pass that found them, so the list may have been destroyed
    // meanwhile.
    if (!m_list)
        return;
    // The row of the node: an instrument row whose hidden fourth column holds the node's id.
    CListModel &model = m_list->Model();
    const std::string id = std::to_string(node);
    // Rows are searched anew for each result, since the list may have been refilled or sorted
    // since the pass began. A node that is not listed changes nothing.
    for (int row = 0; row < model.GetCount(); ++row) {
        // The flag test keeps a PC row from matching when its fourth column happens to hold the
        // same digits.
        if ((model.Record(row).m_Flags & fileflags::Instrument) == 0 || model.Text(row, 3) != id)
            continue;
        // Each cell is written only when its value differs, so an unchanged poll result leaves the
        // model untouched.
        if (model.Image(row) != image)
            model.SetImage(row, image);
        // An absent level leaves columns 1 and 2 as they are. A level that is present, even an
        // empty one, blanks column 1 and goes into column 2.
        if (level && model.Text(row, 1) != " ")
            model.SetText(row, 1, " ");
        if (level && model.Text(row, 2) != *level)
            model.SetText(row, 2, *level);
    }
}

void CVexRoamDoc::ShowPollMessage(int64_t node, const std::string &text)
{
    // An instrument disconnected while the pass ran is no news to the user.
    if (m_instruments.Contains(node))
        ShowMessage(text);
}

} // namespace browser
