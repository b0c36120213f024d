#include "browser/browserhub.h"

#include "browser/models/listmodel.h"
#include "browser/models/pclisting.h"
#include "browser/models/treemodel.h"
#include "browser/vexroamdoc.h"
#include "browser/views/vexrlistview.h"
#include "browser/views/vexrpreview.h"
#include "browser/views/vexrtreeview.h"
#include "common/appservices.h"
#include "common/listtext.h"
#include "common/pathutil.h"
#include "instrument/connector.h"
#include "instrument/instrumentkind.h"
#include "instrument/instrumentlisting.h"
#include "instrument/vexinstrument.h"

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
}

BrowserHub::~BrowserHub() = default;

void BrowserHub::SetViews(CVexRTreeView *tree, CVexRListView *list, CVexRPreview *preview)
{
    if (m_tree)
        disconnect(m_tree, nullptr, this, nullptr);
    m_tree = tree;
    m_list = list;
    m_preview = preview;
    if (tree == nullptr)
        return;
    connect(tree, &CVexRTreeView::itemActivated, this,
            [this](CTreeItem *item, const QString &) { OnItemActivated(item); });
    connect(tree, &CVexRTreeView::listRequested, this, [this](CTreeItem *item, bool refresh) {
        // A refresh by hand is listed even while another listing runs.
        if (refresh)
            m_bListing = false;
        ListItem(item, refresh);
    });
    connect(tree, &CVexRTreeView::instrumentItemExpanding, this,
            [this](CTreeItem *item) { ExpandInstrumentItem(item); });
    tree->SetNextPane(list);
    // "My Instruments" opened when the tree was made, before it had a hub.
    CTreeItem *instruments = tree->RootItem(CTreeModel::MyInstruments);
    if (tree->IsExpanded(instruments))
        ExpandInstrumentItem(instruments);
}

void BrowserHub::OnItemActivated(CTreeItem *item)
{
    CTreeModel *model = m_tree ? &m_tree->Model() : nullptr;
    if (model && model->IsPcItem(item)) {
        if (m_list)
            m_list->SetCurrentFolder(model->GetPcPath(item, false));
    } else if (model && model->IsInstrumentItem(item)) {
        if (m_list)
            m_list->SetCurrentFolder(App().GetTransferTempPath());
        m_document.m_sVexPath = UnescapeListText(model->GetInstrumentPath(item, false));
    }
    if (m_bListing) {
        m_pendingItem = CTreeModel::ItemId(item);
    } else {
        m_pendingItem = 0;
        ListItem(item, false);
    }
}

void BrowserHub::ListItem(CTreeItem *item, bool refresh)
{
    m_bListing = true;
    // A row described in the preview is not among the rows listed now.
    if (m_preview)
        m_preview->ForgetRow();
    // Only a listing of "My Instruments" has instrument rows for polling.
    m_document.Instruments().SetListedRows({});
    CTreeModel *model = m_tree ? &m_tree->Model() : nullptr;
    if (model && model->IsPcItem(item)) {
        ListPcItem(item);
    } else if (model && model->IsInstrumentItem(item)) {
        ListInstrumentItem(item, refresh);
    }
    if (CTreeItem *pending = model ? model->FindItem(m_pendingItem) : nullptr) {
        m_pendingItem = 0;
        ListItem(pending, false);
    }
    m_pendingItem = 0;
    m_bListing = false;
}

void BrowserHub::ListPcItem(CTreeItem *item)
{
    CVexRListView *list = m_list;
    if (list == nullptr || m_tree == nullptr)
        return;
    list->ClearList();
    list->SetColumns(CListModel::PcColumns);
    if (item == nullptr)
        return;
    CListModel &model = list->Model();
    if (item == m_tree->RootItem(CTreeModel::MyComputer)) {
        ListPcDrives(model, PcDrives(App().GetDrivemap()));
        return;
    }
    const std::string path = m_tree->GetPcPath(item, false);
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
        item->setChildIndicatorPolicy(CTreeItem::DontShowIndicator);
}

bool BrowserHub::ListInstrumentItem(CTreeItem *item, bool refresh)
{
    WaitCursor wait;
    CVexRListView *list = m_list;
    if (list == nullptr || m_tree == nullptr || item == nullptr)
        return false;
    list->ClearList();
    CListModel &model = list->Model();
    CTreeItem *root = m_tree->RootItem(CTreeModel::MyInstruments);
    if (item == root) {
        m_document.m_pConnection = nullptr;
        list->SetColumns(CListModel::InstrumentColumns);
        std::vector<InstrumentListRow> rows;
        std::vector<InstrumentRow> polled;
        bool complete = true;
        for (int i = 0; i < root->childCount(); ++i) {
            const CTreeItem *node = root->child(i);
            const int64_t id = CTreeModel::ItemId(node);
            CVexInstrument *instrument = m_document.Instruments().Find(id).get();
            if (instrument == nullptr) {
                complete = false;
                break;
            }
            rows.push_back(InstrumentSummaryRow(*instrument, CTreeModel::ItemName(node), id,
                                                CTreeModel::InstrumentImage(node)));
            polled.push_back({id, CTreeModel::ItemName(node)});
        }
        AddInstrumentRows(model, rows);
        m_document.Instruments().SetListedRows(std::move(polled));
        return complete;
    }
    const bool memories = item->parent() == root;
    list->SetColumns(memories ? CListModel::MemoryColumns : CListModel::PcColumns);
    CVexInstrument *instrument = m_tree->GetItemInstrument(item);
    m_document.m_pConnection = instrument;
    if (instrument == nullptr)
        return false;
    // A long folder arrives slice by slice while the window repaints.
    ListInstrumentFolderInSlices(*instrument, m_tree->GetInstrumentPath(item, false), refresh,
                                 [&model](std::vector<InstrumentListRow> &rows) {
                                     model.BeginAppend();
                                     AddRecords(model, rows);
                                     model.EndAppend();
                                 });
    return true;
}

bool BrowserHub::ExpandInstrumentItem(CTreeItem *item)
{
    if (item == nullptr || m_tree == nullptr)
        return false;
    m_document.m_sVexPath = UnescapeListText(m_tree->GetInstrumentPath(item, false));
    if (item->data(CTreeModel::FilledRole).toBool())
        return true;
    CTreeItem *root = m_tree->RootItem(CTreeModel::MyInstruments);
    if (item == root) {
        // The connections of a template are connected one after the other.
        std::vector<std::string> &stored = m_document.m_StoredConnections;
        if (!stored.empty())
            item->setData(true, CTreeModel::FilledRole);
        item->setChildIndicatorPolicy(CTreeItem::ShowIndicator);
        m_storedQueue.insert(m_storedQueue.end(), stored.begin(), stored.end());
        stored.clear();
        ConnectNextStored();
        return true;
    }
    CVexInstrument *instrument = m_tree->GetItemInstrument(item);
    m_document.m_pConnection = instrument;
    if (instrument == nullptr)
        return false;
    item->setData(true, CTreeModel::FilledRole);
    std::vector<InstrumentChild> children =
        ExpandInstrumentFolder(*instrument, m_tree->GetInstrumentPath(item, false));
    std::stable_sort(children.begin(), children.end(), [](const InstrumentChild &a, const InstrumentChild &b) {
        return DisplayName(a.name).compare(DisplayName(b.name), Qt::CaseInsensitive) < 0;
    });
    CTreeModel &model = m_tree->Model();
    for (const InstrumentChild &child : children)
        CTreeModel::ResetItem(
            model.NewItem(item, child.name, CTreeModel::InstrumentSideNode, child.project ? 26 : 14));
    if (children.empty())
        item->setChildIndicatorPolicy(CTreeItem::DontShowIndicator);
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
    m_tree->RootItem(CTreeModel::MyInstruments)->setData(true, CTreeModel::FilledRole);
    switch (m_connector->Begin(request)) {
    case InstrumentConnector::Started::Posted:
        m_connectTimer->start(kConnectTickMs);
        break;
    case InstrumentConnector::Started::Cancelled:
        EndStoredAttempt(false);
        ConnectNextStored();
        break;
    case InstrumentConnector::Started::Busy:
        break;
    }
}

void BrowserHub::ReconnectStoredConnections()
{
    if (m_tree == nullptr)
        return;
    CTreeItem *root = m_tree->RootItem(CTreeModel::MyInstruments);
    CTreeModel::ResetItem(root);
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

void BrowserHub::ConnectNextStored()
{
    if (m_storedQueue.empty() || m_document.m_Connecting)
        return;
    const std::string next = m_storedQueue.front();
    m_storedQueue.pop_front();
    m_storedAttempt = next;
    ConnectInstrument(next);
}

void BrowserHub::EndStoredAttempt(bool connected)
{
    if (m_storedAttempt && !connected)
        m_document.m_UnconnectedConnections.push_back(*m_storedAttempt);
    m_storedAttempt.reset();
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
        EndStoredAttempt(true);
        OnInstrumentConnected();
        break;
    case InstrumentConnector::Tick::Failed:
    case InstrumentConnector::Tick::Idle:
        EndStoredAttempt(false);
        break;
    }
    ConnectNextStored();
}

void BrowserHub::OnInstrumentConnected()
{
    std::string connection;
    std::shared_ptr<CVexInstrument> instrument = m_connector->TakeConnected(connection);
    if (!instrument || m_tree == nullptr)
        return;
    const std::string text = NodeTextOf(connection);
    const int image = NodeImageForText(text);
    CTreeItem *root = m_tree->RootItem(CTreeModel::MyInstruments);
    CTreeItem *node = m_tree->Model().NewItem(root, text, CTreeModel::InstrumentNode, image);
    node->setData(image, CTreeModel::ImageRole);
    node->setData(QString::fromStdString(connection), CTreeModel::ConnectionRole);
    m_document.Instruments().Add(CTreeModel::ItemId(node), text, std::move(instrument));
    CTreeModel::ResetItem(node);
    ListInstrumentItem(root, false);
    m_tree->SetExpanded(root, true);
}

} // namespace browser
