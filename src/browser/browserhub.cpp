#include "browser/browserhub.h"

#include "browser/models/browsericons.h"
#include "browser/models/listmodel.h"
#include "browser/models/pclisting.h"
#include "browser/models/treemodel.h"
#include "browser/vexroamdoc.h"
#include "browser/views/vexrlistview.h"
#include "browser/views/vexrpreview.h"
#include "browser/views/vexrtreeview.h"
#include "common/appservices.h"
#include "common/displaytext.h"
#include "common/listtext.h"
#include "common/messages.h"
#include "common/pathutil.h"
#include "instrument/connector.h"
#include "instrument/instrumenthost.h"
#include "instrument/instrumentkind.h"
#include "instrument/instrumentlisting.h"
#include "instrument/vexinstrument.h"
#include "platform/ui/ui.h"

#include <QTimer>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

using common::App;
using common::WaitCursor;
using instrument::CVexInstrument;
using instrument::ExpandInstrumentFolder;
using instrument::InstrumentChild;
using instrument::InstrumentConnector;
using instrument::InstrumentListRow;
using instrument::InstrumentRow;
using instrument::InstrumentSummaryRow;
using instrument::ListInstrumentFolderInSlices;
using instrument::NodeImageForText;
using instrument::NodeTextOf;

namespace browser {

namespace {

constexpr int kConnectTickMs = 500;
/// The memory column set's "Size" and "Free" columns.
constexpr int kMemorySizeColumn = 2;
constexpr int kMemoryFreeColumn = 3;

/// Adds @p rows to the list as rows of the instrument side.
void AddRecords(CListModel &model, const std::vector<InstrumentListRow> &rows)
{
    for (const InstrumentListRow &row : rows) {
        ListObjectInfo record(ListObjectInfo::kInstrumentKind, row.flags);
        record.m_Text = row.texts;
        model.AddRow(record, row.image, row.columns);
    }
}

void AddInstrumentRows(CListModel &model, const std::vector<InstrumentListRow> &rows)
{
    model.BeginListing();
    AddRecords(model, rows);
    model.EndListing();
}

} // namespace

BrowserHub::BrowserHub(CVexRoamDoc &document) : m_document(document)
{
    m_connectTimer = new QTimer(this);
    m_connectTimer->setSingleShot(true);
    connect(m_connectTimer, &QTimer::timeout, this, [this] { OnConnectTimer(); });
    m_storedTimer = new QTimer(this);
    m_storedTimer->setSingleShot(true);
    connect(m_storedTimer, &QTimer::timeout, this, [this] { ConnectNextStored(); });
}

BrowserHub::~BrowserHub() = default;

void BrowserHub::SetViews(CVexRTreeView *tree, CVexRListView *list, CVexRPreview *preview)
{
    if (m_tree)
        disconnect(m_tree, nullptr, this, nullptr);
    if (m_list)
        disconnect(m_list, nullptr, this, nullptr);
    m_tree = tree;
    m_list = list;
    m_preview = preview;
    if (list) {
        // The list's side meets the tree here: what it did to a tree item comes as a signal.
        connect(list, &CVexRListView::refillRequested, this, [this](int64_t item) { RefillItem(item); });
        connect(list, &CVexRListView::foldersChanged, this, [this](TreeItem *item) {
            if (m_tree)
                m_tree->SyncPcChildren(item);
        });
        connect(list, &CVexRListView::measurementsChanged, this, [this] {
            if (m_tree)
                m_tree->SyncPcChildren(m_tree->Model().RootItem(TreeModel::MyMeasurements));
        });
        connect(list, &CVexRListView::openRequested, this, [this](TreeItem *item, const std::string &name) {
            if (m_tree)
                m_tree->SelectChild(item, name);
        });
        connect(list, &CVexRListView::nodeDisconnected, this,
                [this](int64_t node) { RemoveInstrumentNode(node); });
        list->SetNextPane(tree);
    }
    if (tree == nullptr)
        return;
    connect(tree, &CVexRTreeView::itemActivated, this,
            [this](TreeItem *item, const QString &) { OnItemActivated(item); });
    connect(tree, &CVexRTreeView::listRequested, this, [this](TreeItem *item, bool refresh) {
        // A refresh by hand is listed even while another listing runs.
        if (refresh)
            m_bListing = false;
        ListItem(item, refresh);
    });
    connect(tree, &CVexRTreeView::instrumentItemExpanding, this,
            [this](TreeItem *item) { ExpandInstrumentItem(item); });
    tree->SetNextPane(list);
    // "My Instruments" opened when the tree was made, before it had a hub.
    TreeItem *instruments = tree->Model().RootItem(TreeModel::MyInstruments);
    if (tree->IsExpanded(instruments))
        ExpandInstrumentItem(instruments);
}

void BrowserHub::OnItemActivated(TreeItem *item)
{
    TreeModel *model = m_tree ? &m_tree->Model() : nullptr;
    if (model && model->IsPcItem(item)) {
        if (m_list)
            m_list->SetCurrentFolder(model->GetPcPath(item, false));
    } else if (model && model->IsInstrumentItem(item)) {
        if (m_list)
            m_list->SetCurrentFolder(App().GetTransferTempPath());
        m_document.m_sVexPath = UnescapeListText(model->GetInstrumentPath(item, false));
    }
    if (m_bListing) {
        m_pendingItem = TreeModel::ItemId(item);
    } else {
        m_pendingItem = 0;
        ListItem(item, false);
    }
}

void BrowserHub::ListItem(TreeItem *item, bool refresh)
{
    m_bListing = true;
    // A row described in the preview is not among the rows listed now.
    if (m_preview)
        m_preview->ForgetRow();
    // Only a listing of "My Instruments" has instrument rows for polling.
    m_document.Instruments().SetListedRows({});
    TreeModel *model = m_tree ? &m_tree->Model() : nullptr;
    if (model && model->IsPcItem(item)) {
        ListPcItem(item);
    } else if (model && model->IsInstrumentItem(item)) {
        ListInstrumentItem(item, refresh);
    }
    if (TreeItem *pending = model ? model->FindItem(m_pendingItem) : nullptr) {
        m_pendingItem = 0;
        ListItem(pending, false);
    }
    m_pendingItem = 0;
    m_bListing = false;
}

void BrowserHub::ListPcItem(TreeItem *item)
{
    CVexRListView *list = m_list;
    if (list == nullptr || m_tree == nullptr)
        return;
    list->ClearList();
    list->SetColumns(CListModel::PcColumns);
    if (item == nullptr)
        return;
    CListModel &model = list->Model();
    if (item == m_tree->Model().RootItem(TreeModel::MyComputer)) {
        ListPcDrives(model, PcDrives(App().GetDrivemap()));
        return;
    }
    const std::string path = m_tree->Model().GetPcPath(item, false);
    PcListing listing;
    struct stat folder {};
    if (!path.empty() && path.front() == '/' && ::stat(path.c_str(), &folder) == 0 &&
        S_ISDIR(folder.st_mode)) {
        model.BeginListing();
        listing = ListPcFolder(model, path);
        model.EndListing();
    } else {
        struct stat st {};
        // A folder renamed or deleted since the tree showed it.
        listing.error = ::lstat(path.c_str(), &st) != 0 && errno == ENOENT ? "it no longer exists"
                                                                           : std::strerror(ENOTDIR);
    }
    if (!listing.ok) {
        list->SetEmptyText(DisplayName("The folder " + path + " cannot be listed: " + listing.error));
        return;
    }
    list->SortByColumn(0);
    if (listing.folders == 0)
        item->setChildIndicatorPolicy(TreeItem::DontShowIndicator);
}

bool BrowserHub::ListInstrumentItem(TreeItem *item, bool refresh)
{
    WaitCursor wait;
    CVexRListView *list = m_list;
    if (list == nullptr || m_tree == nullptr || item == nullptr)
        return false;
    list->ClearList();
    CListModel &model = list->Model();
    TreeItem *root = m_tree->Model().RootItem(TreeModel::MyInstruments);
    if (item == root) {
        m_document.m_pConnection = nullptr;
        list->SetColumns(CListModel::InstrumentColumns);
        std::vector<InstrumentListRow> rows;
        std::vector<InstrumentRow> polled;
        bool complete = true;
        for (int i = 0; i < root->childCount(); ++i) {
            const TreeItem *node = root->child(i);
            const int64_t id = TreeModel::ItemId(node);
            CVexInstrument *instrument = m_document.Instruments().Find(id).get();
            if (instrument == nullptr) {
                complete = false;
                break;
            }
            rows.push_back(InstrumentSummaryRow(*instrument, TreeModel::ItemName(node), id,
                                                TreeModel::InstrumentImage(node)));
            polled.push_back({id, TreeModel::ItemName(node)});
        }
        AddInstrumentRows(model, rows);
        m_document.Instruments().SetListedRows(std::move(polled));
        return complete;
    }
    const bool memories = item->parent() == root;
    list->SetColumns(memories ? CListModel::MemoryColumns : CListModel::PcColumns);
    CVexInstrument *instrument = m_document.ItemInstrument(item);
    m_document.m_pConnection = instrument;
    if (instrument == nullptr)
        return false;
    // A long folder arrives slice by slice while the window repaints.
    ListInstrumentFolderInSlices(*instrument, m_tree->Model().GetInstrumentPath(item, false), refresh,
                                 [&model, list, memories](std::vector<InstrumentListRow> &rows) {
                                     model.BeginAppend();
                                     AddRecords(model, rows);
                                     model.EndAppend();
                                     // A memory's size and free space are shown whole, however
                                     // large: the set's widths fit only short numbers.
                                     if (memories) {
                                         list->FitColumnToContents(kMemorySizeColumn);
                                         list->FitColumnToContents(kMemoryFreeColumn);
                                     }
                                 });
    return true;
}

bool BrowserHub::ExpandInstrumentItem(TreeItem *item)
{
    if (item == nullptr || m_tree == nullptr)
        return false;
    m_document.m_sVexPath = UnescapeListText(m_tree->Model().GetInstrumentPath(item, false));
    if (item->data(TreeModel::FilledRole).toBool())
        return true;
    TreeItem *root = m_tree->Model().RootItem(TreeModel::MyInstruments);
    if (item == root) {
        // The connections of a template are connected one after the other.
        std::vector<std::string> &stored = m_document.m_StoredConnections;
        if (!stored.empty())
            item->setData(true, TreeModel::FilledRole);
        item->setChildIndicatorPolicy(TreeItem::ShowIndicator);
        m_storedQueue.insert(m_storedQueue.end(), stored.begin(), stored.end());
        stored.clear();
        ConnectNextStored();
        return true;
    }
    CVexInstrument *instrument = m_document.ItemInstrument(item);
    m_document.m_pConnection = instrument;
    if (instrument == nullptr)
        return false;
    item->setData(true, TreeModel::FilledRole);
    std::vector<InstrumentChild> children =
        ExpandInstrumentFolder(*instrument, m_tree->Model().GetInstrumentPath(item, false));
    std::stable_sort(children.begin(), children.end(), [](const InstrumentChild &a, const InstrumentChild &b) {
        return DisplayName(a.name).compare(DisplayName(b.name), Qt::CaseInsensitive) < 0;
    });
    TreeModel &model = m_tree->Model();
    for (const InstrumentChild &child : children)
        TreeModel::ResetItem(
            model.NewItem(item, child.name, TreeModel::InstrumentSideNode, child.project ? 26 : 14));
    if (children.empty())
        item->setChildIndicatorPolicy(TreeItem::DontShowIndicator);
    return true;
}

void BrowserHub::ConnectInstrument(const std::string &request)
{
    WaitCursor wait;
    if (!m_connector)
        m_connector = std::make_unique<InstrumentConnector>(m_document.m_Connecting);
    if (m_document.m_Connecting || m_tree == nullptr)
        return;
    // Connecting by hand counts as the first expansion: stored connections are not handed on
    // afterwards.
    m_tree->Model().RootItem(TreeModel::MyInstruments)->setData(true, TreeModel::FilledRole);
    // A stored connection that fails is named in one report at the end, not told on its own.
    const bool stored = m_storedAttempt.has_value();
    switch (m_connector->Begin(request, !stored)) {
    case InstrumentConnector::Started::Posted:
        m_connectTimer->start(kConnectTickMs);
        break;
    case InstrumentConnector::Started::Cancelled:
        // With nobody to ask, a stored connection ends here only when it was refused.
        EndStoredAttempt(false, !instrument::CurrentInstrumentHost().CanAskUser());
        ScheduleNextStored();
        break;
    case InstrumentConnector::Started::Busy:
        break;
    }
}

void BrowserHub::ReconnectStoredConnections()
{
    if (m_tree == nullptr)
        return;
    TreeItem *root = m_tree->Model().RootItem(TreeModel::MyInstruments);
    TreeModel::ResetItem(root);
    ExpandInstrumentItem(root);
    m_tree->SetExpanded(root, true);
}

std::vector<std::string> BrowserHub::PendingStoredConnections() const
{
    std::vector<std::string> pending;
    if (m_storedAttempt)
        pending.push_back(*m_storedAttempt);
    pending.insert(pending.end(), m_storedQueue.begin(), m_storedQueue.end());
    return pending;
}

void BrowserHub::ScheduleNextStored()
{
    // Each stored connection starts from the event loop, so the window and bus clients are
    // served between two of them however many a template holds.
    m_storedTimer->start(0);
}

void BrowserHub::ConnectNextStored()
{
    if (m_document.m_Connecting)
        return;
    if (m_storedQueue.empty()) {
        EndStoredConnections();
        return;
    }
    const std::string next = std::move(m_storedQueue.front());
    m_storedQueue.pop_front();
    m_storedAttempt = next;
    // A stored text of blanks names no instrument: there is nothing to offer or to try.
    if (next.find_first_not_of(" \t\r\n\v\f") == std::string::npos) {
        EndStoredAttempt(false, true);
        ScheduleNextStored();
        return;
    }
    // An instrument connected under the same text is shared, not connected a second time.
    if (std::shared_ptr<CVexInstrument> same = ConnectedUnder(next)) {
        m_storedAttempt.reset();
        AddInstrumentNode(next, std::move(same));
        m_relistInstruments = true;
        ScheduleNextStored();
        return;
    }
    ConnectInstrument(next);
}

void BrowserHub::EndStoredAttempt(bool connected, bool failed)
{
    if (m_storedAttempt && !connected) {
        m_document.m_UnconnectedConnections.push_back(*m_storedAttempt);
        if (failed)
            m_storedFailures.push_back(*m_storedAttempt);
    }
    m_storedAttempt.reset();
}

void BrowserHub::EndStoredConnections()
{
    if (m_relistInstruments && m_tree) {
        m_relistInstruments = false;
        ListInstrumentItem(m_tree->Model().RootItem(TreeModel::MyInstruments), false);
    }
    if (m_storedFailures.empty())
        return;
    const std::vector<std::string> failed = std::move(m_storedFailures);
    m_storedFailures.clear();
    // The report comes after the call that opened the template has been answered: it goes to
    // the user (and the log), never into the last result text of a later call.
    constexpr size_t kNamed = 10;
    constexpr size_t kShownCharacters = 120;
    // The report may come long after the template was opened, and several may be open: it
    // names the template. Stored texts are outside text: a direction mark in one must not
    // reverse the words around it.
    const std::string &templatePath = m_document.GetPathName();
    std::string text = "Connection not established for " +
                       (failed.size() == 1 ? std::string("this stored connection")
                                           : std::to_string(failed.size()) + " stored connections") +
                       " of the template " +
                       common::ShownName(templatePath.empty() ? m_document.GetTitle() : templatePath) + ":";
    for (size_t i = 0; i < failed.size() && i < kNamed; ++i) {
        std::string name = common::ShownName(failed[i]);
        if (name.size() > kShownCharacters)
            name = name.substr(0, kShownCharacters) + "...";
        text += "\n" + (name.empty() ? std::string("(empty)") : name);
    }
    if (failed.size() > kNamed)
        text += "\nand " + std::to_string(failed.size() - kNamed) + " more";
    ui::prompter().show({common::DisplayText(text, common::Controls::Keep), common::kAppTitle,
                         ui::Icon::Warning, ui::Buttons::Ok});
}

std::shared_ptr<CVexInstrument> BrowserHub::ConnectedUnder(const std::string &connection)
{
    auto it = m_connectedTexts.find(connection);
    if (it == m_connectedTexts.end())
        return nullptr;
    std::shared_ptr<CVexInstrument> instrument = it->second.lock();
    if (!instrument)
        m_connectedTexts.erase(it);
    return instrument;
}

void BrowserHub::OnConnectTimer()
{
    m_connectTimer->stop();
    if (!m_connector)
        return;
    switch (m_connector->OnTick()) {
    case InstrumentConnector::Tick::Waiting:
        m_connectTimer->start(kConnectTickMs);
        return;
    case InstrumentConnector::Tick::Connected:
        OnInstrumentConnected();
        break;
    case InstrumentConnector::Tick::Failed:
        EndStoredAttempt(false, true);
        break;
    case InstrumentConnector::Tick::Idle:
        EndStoredAttempt(false, false);
        break;
    }
    ScheduleNextStored();
}

void BrowserHub::OnInstrumentConnected()
{
    std::string connection;
    std::shared_ptr<CVexInstrument> instrument = m_connector->TakeConnected(connection);
    const std::optional<std::string> stored = std::move(m_storedAttempt);
    EndStoredAttempt(true, false);
    if (!instrument || m_tree == nullptr)
        return;
    // One worker per instrument: a second connection to an instrument already in the tree
    // gives way to the first (the new one ends with its last reference).
    if (std::shared_ptr<CVexInstrument> same = ConnectedUnder(connection))
        instrument = std::move(same);
    m_connectedTexts[connection] = instrument;
    if (stored)
        m_connectedTexts[*stored] = instrument;
    else
        TakeStoredPlace(connection);
    AddInstrumentNode(connection, std::move(instrument));
    ListInstrumentItem(m_tree->Model().RootItem(TreeModel::MyInstruments), false);
    m_tree->SetExpanded(m_tree->Model().RootItem(TreeModel::MyInstruments), true);
}

void BrowserHub::TakeStoredPlace(const std::string &connection)
{
    // The document keeps a stored text that did not connect (or was not handed on) for the next
    // save; an instrument connected by hand under that text now stands for it in the tree, so
    // the template holds it once. Texts the template held more than once stay, less this one.
    for (std::vector<std::string> *texts : {&m_document.m_UnconnectedConnections, &m_document.m_StoredConnections}) {
        auto it = std::find(texts->begin(), texts->end(), connection);
        if (it != texts->end()) {
            texts->erase(it);
            return;
        }
    }
}

void BrowserHub::AddInstrumentNode(const std::string &connection, std::shared_ptr<CVexInstrument> instrument)
{
    if (m_tree == nullptr)
        return;
    const std::string text = NodeTextOf(connection);
    const int image = NodeImageForText(text);
    TreeItem *root = m_tree->Model().RootItem(TreeModel::MyInstruments);
    TreeItem *node = m_tree->Model().NewItem(root, text, TreeModel::InstrumentNode, image);
    node->setData(image, TreeModel::ImageRole);
    node->setData(QString::fromStdString(connection), TreeModel::ConnectionRole);
    m_document.Instruments().Add(TreeModel::ItemId(node), text, std::move(instrument));
    TreeModel::ResetItem(node);
}

void BrowserHub::RefillItem(int64_t id)
{
    TreeItem *item = m_tree ? m_tree->Model().FindItem(id) : nullptr;
    if (item == nullptr)
        return;
    m_tree->CollapseAndReset(item);
    ListItem(item, false);
}

void BrowserHub::RemoveInstrumentNode(int64_t node)
{
    TreeItem *item = m_tree ? m_tree->Model().FindItem(node) : nullptr;
    if (item == nullptr)
        return;
    TreeItem *parent = item->parent();
    m_tree->DeleteItem(item);
    // "My Instruments" left empty is filled again on its next expansion.
    if (parent != nullptr && parent->childCount() == 0)
        m_tree->ResetItem(parent);
}

TreeItem *BrowserHub::ListedItem() const
{
    return m_tree ? m_tree->currentItem() : nullptr;
}

void BrowserHub::InsertInstrumentItem(const std::string &label, const std::string &connection)
{
    if (m_tree == nullptr)
        return;
    TreeModel &model = m_tree->Model();
    TreeItem *item =
        model.NewItem(model.RootItem(TreeModel::MyInstruments), label, TreeModel::InstrumentNode, 7);
    item->setData(QString::fromStdString(connection), TreeModel::ConnectionRole);
}

std::vector<std::string> BrowserHub::InstrumentConnections() const
{
    std::vector<std::string> connections;
    if (m_tree == nullptr)
        return connections;
    TreeItem *root = m_tree->Model().RootItem(TreeModel::MyInstruments);
    for (int i = 0; i < root->childCount(); ++i) {
        const QVariant stored = root->child(i)->data(TreeModel::ConnectionRole);
        std::string connection = stored.isValid() ? stored.toString().toStdString() : std::string();
        // A connected instrument names its connection itself. One that did not answer (silent,
        // stopped by the user, or in error) keeps the text it was stored or connected with: no
        // empty or made-up text ever takes a node's place.
        if (CVexInstrument *instrument = m_document.ItemInstrument(root->child(i))) {
            const std::string reply = instrument->Command("getconnection");
            if (!reply.empty() && reply != "ERROR" && reply != "CANCELED")
                connection = reply;
            else if (connection.empty())
                connection = instrument->GetConnection();
        }
        if (!connection.empty())
            connections.push_back(connection);
    }
    return connections;
}

void BrowserHub::DeleteInstrumentItems()
{
    if (m_tree)
        m_tree->DeleteChildren(TreeModel::MyInstruments);
}

void BrowserHub::SetInstrumentImage(int64_t node, int image)
{
    if (m_tree == nullptr)
        return;
    TreeModel &model = m_tree->Model();
    TreeItem *item = model.FindItem(node);
    if (item == nullptr || item->parent() != model.RootItem(TreeModel::MyInstruments) ||
        item->data(TreeModel::ImageRole).toInt() == image)
        return;
    item->setData(image, TreeModel::ImageRole);
    item->setIcon(InstrumentIcon(image));
}

} // namespace browser
