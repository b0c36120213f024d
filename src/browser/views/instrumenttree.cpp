// The instrument side of the browser's tree: connecting through the instrument server's chooser,
// the instrument nodes under "My Instruments", their memories and folders, the listings of
// instrument items into the list view, and the instrument commands on the tree.

#include "vexrtreeview.h"

#include "browser/views/browsericons.h"
#include "browser/commands/commandmenu.h"
#include "browser/commands/commandtable.h"
#include "browser/commands/instrumentcommands.h"
#include "browser/models/listmodel.h"
#include "browser/views/vexrlistview.h"
#include "browser/vexroamdoc.h"
#include "common/appservices.h"
#include "common/instrumentpath.h"
#include "common/listtext.h"
#include "common/messages.h"
#include "common/stringtable.h"
#include "instrument/connector.h"
#include "instrument/instrumentdelete.h"
#include "instrument/instrumentkind.h"
#include "instrument/instrumentlisting.h"
#include "instrument/setupcontrol.h"
#include "instrument/vexinstrument.h"

#include <QTimer>

#include <algorithm>
#include <set>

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

CVexRTreeView::~CVexRTreeView() = default;

void CVexRTreeView::InstallInstrumentCommands()
{
    m_connectTimer = new QTimer(this);
    m_connectTimer->setSingleShot(true);
    connect(m_connectTimer, &QTimer::timeout, this, [this] { OnConnectTimer(); });

    const auto onNode = [this] {
        const CTreeItem *item = currentItem();
        return item != nullptr && item->parent() == RootItem(MyInstruments);
    };
    // Each command is kept under its toolbar id; its popup-menu id finds it through the alias.
    // The rules run on every focus change: they read the connection text the instrument stored
    // when it connected instead of asking the server.
    Commands().SetAlias(InstrumentCommandOf);
    Commands().On(
        ID_CONNECT, [this] { OnConnect(); },
        [this](CommandUI &ui) {
            ui.enabled =
                currentItem() == RootItem(MyInstruments) && !(m_document && m_document->m_Connecting);
        });
    Commands().On(
        ID_DISCONNECT, [this] { OnDisconnect(); }, [onNode](CommandUI &ui) { ui.enabled = onNode(); });
    Commands().On(
        ID_INSTRUMENT_STATUS, [this] { OnStatus(); }, [onNode](CommandUI &ui) { ui.enabled = onNode(); });
    const std::pair<int, void (CVexRTreeView::*)()> measurement[] = {
        {ID_START_MEASUREMENT, &CVexRTreeView::OnStart},
        {ID_STOP_MEASUREMENT, &CVexRTreeView::OnStop},
        {ID_INSTRUMENT_SETUP, &CVexRTreeView::OnSetup},
    };
    for (const auto &[id, handler] : measurement) {
        const int command = id;
        Commands().On(
            id, [this, method = handler] { (this->*method)(); },
            [this, command](CommandUI &ui) {
                CVexInstrument *instrument = SelectedNodeInstrument();
                ui.enabled = instrument && MeasurementCommandAllowed(command, instrument->GetConnection());
            });
    }
    Commands().On(
        ID_POLL_ON_OFF, [this] { OnPollOnOff(); },
        [this](CommandUI &ui) {
            CVexInstrument *instrument = SelectedNodeInstrument();
            ui.enabled = instrument && PollingAllowed(instrument->GetConnection());
            ui.checked = instrument && IsPolled(*instrument);
            ui.text = "Poll on/off";
        });
    Commands().On(ID_SEND_TO_MY_MEASUREMENTS, [this] { OnSendToMyMeasurements(); });
}

CommandMenu CVexRTreeView::InstrumentNodeMenu(const CTreeItem *node) const
{
    CommandMenu menu;
    menu.items = {ID_MENU_DISCONNECT,        ID_MENU_INSTRUMENT_STATUS, ID_SEPARATOR,
                  ID_MENU_START_MEASUREMENT, ID_MENU_STOP_MEASUREMENT,  ID_MENU_INSTRUMENT_SETUP,
                  ID_MENU_POLL_ON_OFF};
    const std::set<int> all = {ID_MENU_START_MEASUREMENT, ID_MENU_STOP_MEASUREMENT, ID_MENU_INSTRUMENT_SETUP,
                               ID_MENU_POLL_ON_OFF, ID_MENU_INSTRUMENT_STATUS};
    if (GetItemInstrument(node) == nullptr) {
        menu.grayed = all;
        return menu;
    }
    const std::string connection = GetItemConnection(node);
    if (ConnectionHolds(connection, "407") || ConnectionHolds(connection, "local"))
        menu.grayed = all;
    else if (ConnectionHolds(connection, "dummy"))
        menu.grayed = {ID_MENU_START_MEASUREMENT, ID_MENU_STOP_MEASUREMENT, ID_MENU_POLL_ON_OFF,
                       ID_MENU_INSTRUMENT_STATUS};
    return menu;
}

int CVexRTreeView::InstrumentImage(const CTreeItem *node)
{
    return node->data(CTreeModel::ImageRole).toInt();
}

CVexInstrument *CVexRTreeView::GetItemInstrument(const CTreeItem *item) const
{
    if (item == nullptr || m_document == nullptr)
        return nullptr;
    const CTreeItem *root = RootItem(MyInstruments);
    while (item->parent() != nullptr && item->parent() != root)
        item = item->parent();
    if (item->parent() != root)
        return nullptr;
    return m_document->Instruments().Find(ItemId(item)).get();
}

std::string CVexRTreeView::GetItemConnection(const CTreeItem *item) const
{
    CVexInstrument *instrument = GetItemInstrument(item);
    return instrument ? instrument->GetConnection() : "ERROR";
}

std::string CVexRTreeView::GetInstrumentPath(const CTreeItem *item, bool withNames) const
{
    std::string path;
    for (; item != nullptr; item = item->parent()) {
        const CTreeItem *parent = item->parent();
        if (parent == nullptr || parent == RootItem(MyInstruments)) {
            if (withNames)
                path = "[" + CTreeModel::ItemName(item) + "] " + path;
        } else {
            path = EscapeInstrumentName(CTreeModel::ItemName(item)) + "," + path;
        }
    }
    if (!path.empty() && path.back() == ',')
        path.pop_back();
    return path;
}

void CVexRTreeView::ConnectInstrument(const std::string &request)
{
    WaitCursor wait;
    if (m_document == nullptr)
        return;
    if (!m_connector)
        m_connector = std::make_unique<InstrumentConnector>(m_document->m_Connecting);
    if (m_document->m_Connecting)
        return;
    // Connecting by hand counts as the first expansion: stored connections are not handed on
    // afterwards.
    RootItem(MyInstruments)->setData(true, CTreeModel::FilledRole);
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

void CVexRTreeView::ReconnectStoredConnections()
{
    CTreeItem *root = RootItem(MyInstruments);
    ResetItem(root);
    ExpandInstrumentItem(root);
    SetExpanded(root, true);
}

std::vector<std::string> CVexRTreeView::PendingStoredConnections() const
{
    std::vector<std::string> pending;
    if (m_storedAttempt)
        pending.push_back(*m_storedAttempt);
    pending.insert(pending.end(), m_storedQueue.begin(), m_storedQueue.end());
    return pending;
}

void CVexRTreeView::ConnectNextStored()
{
    if (m_storedQueue.empty() || (m_document && m_document->m_Connecting))
        return;
    const std::string next = m_storedQueue.front();
    m_storedQueue.pop_front();
    m_storedAttempt = next;
    ConnectInstrument(next);
}

void CVexRTreeView::EndStoredAttempt(bool connected)
{
    if (m_storedAttempt && !connected && m_document)
        m_document->m_UnconnectedConnections.push_back(*m_storedAttempt);
    m_storedAttempt.reset();
}

void CVexRTreeView::OnConnectTimer()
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

void CVexRTreeView::OnInstrumentConnected()
{
    std::string connection;
    std::shared_ptr<CVexInstrument> instrument = m_connector->TakeConnected(connection);
    if (!instrument || m_document == nullptr)
        return;
    const std::string text = NodeTextOf(connection);
    const int image = NodeImageForText(text);
    CTreeItem *root = RootItem(MyInstruments);
    CTreeItem *node = m_model->NewItem(root, text, CTreeModel::InstrumentNode, image);
    node->setData(image, CTreeModel::ImageRole);
    node->setData(QString::fromStdString(connection), CTreeModel::ConnectionRole);
    m_document->Instruments().Add(ItemId(node), text, std::move(instrument));
    ResetItem(node);
    ListInstrumentItem(root, false);
    SetExpanded(root, true);
}

void CVexRTreeView::SetInstrumentImage(int64_t node, int image)
{
    CTreeItem *item = FindItem(node);
    if (item == nullptr || item->parent() != RootItem(MyInstruments) ||
        item->data(CTreeModel::ImageRole).toInt() == image)
        return;
    item->setData(image, CTreeModel::ImageRole);
    item->setIcon(InstrumentIcon(image));
}

void CVexRTreeView::OnConnect()
{
    WaitCursor wait;
    ConnectInstrument("");
}

void CVexRTreeView::OnDisconnect()
{
    CTreeItem *item = currentItem();
    CTreeItem *root = RootItem(MyInstruments);
    if (item == nullptr || item->parent() != root)
        return;
    if (CVexInstrument *instrument = GetItemInstrument(item))
        instrument->Command("disconnect");
    DeleteItem(item);
    if (root->childCount() == 0)
        ResetItem(root);
    setCurrentItem(root);
}

CVexInstrument *CVexRTreeView::SelectedNodeInstrument() const
{
    const CTreeItem *item = currentItem();
    return item && item->parent() == RootItem(MyInstruments) ? GetItemInstrument(item) : nullptr;
}

void CVexRTreeView::OnPollOnOff()
{
    if (CVexInstrument *instrument = SelectedNodeInstrument())
        TogglePolling(*instrument);
}

void CVexRTreeView::OnStatus()
{
    const CTreeItem *item = currentItem();
    if (item && item->parent() == RootItem(MyInstruments))
        ShowInstrumentStatus(GetItemInstrument(item));
}

void CVexRTreeView::OnStart()
{
    StartMeasurement(SelectedNodeInstrument());
}

void CVexRTreeView::OnStop()
{
    StopMeasurement(SelectedNodeInstrument());
}

void CVexRTreeView::OnSetup()
{
    SetupInstrument(SelectedNodeInstrument());
}

void CVexRTreeView::OnSendToMyMeasurements()
{
    // Only folders inside an instrument are sent.
    CTreeItem *item = currentItem();
    if (m_document == nullptr || item == nullptr || !IsInstrumentItem(item) ||
        item == RootItem(MyInstruments) || item->parent() == RootItem(MyInstruments))
        return;
    GetSelectedFileIds(item);
    SendCopyListToMyMeasurements(*m_document, false);
    CollapseAndReset(item);
    ListItem(item, false);
}

bool CVexRTreeView::ListInstrumentItem(CTreeItem *item, bool refresh)
{
    WaitCursor wait;
    CVexRListView *list = m_document ? m_document->GetListView() : nullptr;
    if (list == nullptr || item == nullptr)
        return false;
    list->ClearList();
    CListModel &model = list->Model();
    CTreeItem *root = RootItem(MyInstruments);
    if (item == root) {
        m_document->m_pConnection = nullptr;
        list->SetColumns(CListModel::InstrumentColumns);
        std::vector<InstrumentListRow> rows;
        std::vector<InstrumentRow> polled;
        bool complete = true;
        for (int i = 0; i < root->childCount(); ++i) {
            const CTreeItem *node = root->child(i);
            CVexInstrument *instrument = m_document->Instruments().Find(ItemId(node)).get();
            if (instrument == nullptr) {
                complete = false;
                break;
            }
            rows.push_back(InstrumentSummaryRow(*instrument, CTreeModel::ItemName(node), ItemId(node),
                                                InstrumentImage(node)));
            polled.push_back({ItemId(node), CTreeModel::ItemName(node)});
        }
        AddInstrumentRows(model, rows);
        m_document->Instruments().SetListedRows(std::move(polled));
        return complete;
    }
    const bool memories = item->parent() == root;
    list->SetColumns(memories ? CListModel::MemoryColumns : CListModel::PcColumns);
    CVexInstrument *instrument = GetItemInstrument(item);
    m_document->m_pConnection = instrument;
    if (instrument == nullptr)
        return false;
    // A long folder arrives slice by slice while the window repaints.
    ListInstrumentFolderInSlices(*instrument, GetInstrumentPath(item, false), refresh,
                                 [&model](std::vector<InstrumentListRow> &rows) {
                                     model.BeginAppend();
                                     AddRecords(model, rows);
                                     model.EndAppend();
                                 });
    return true;
}

bool CVexRTreeView::ExpandInstrumentItem(CTreeItem *item)
{
    if (item == nullptr || m_document == nullptr)
        return false;
    m_document->m_sVexPath = UnescapeListText(GetInstrumentPath(item, false));
    if (item->data(CTreeModel::FilledRole).toBool())
        return true;
    CTreeItem *root = RootItem(MyInstruments);
    if (item == root) {
        // The connections of a template are connected one after the other.
        std::vector<std::string> &stored = m_document->m_StoredConnections;
        if (!stored.empty())
            item->setData(true, CTreeModel::FilledRole);
        item->setChildIndicatorPolicy(CTreeItem::ShowIndicator);
        m_storedQueue.insert(m_storedQueue.end(), stored.begin(), stored.end());
        stored.clear();
        ConnectNextStored();
        return true;
    }
    CVexInstrument *instrument = GetItemInstrument(item);
    m_document->m_pConnection = instrument;
    if (instrument == nullptr)
        return false;
    item->setData(true, CTreeModel::FilledRole);
    std::vector<InstrumentChild> children = ExpandInstrumentFolder(*instrument, GetInstrumentPath(item, false));
    std::stable_sort(children.begin(), children.end(), [](const InstrumentChild &a, const InstrumentChild &b) {
        return DisplayName(a.name).compare(DisplayName(b.name), Qt::CaseInsensitive) < 0;
    });
    for (const InstrumentChild &child : children)
        ResetItem(
            m_model->NewItem(item, child.name, CTreeModel::InstrumentSideNode, child.project ? 26 : 14));
    if (children.empty())
        item->setChildIndicatorPolicy(CTreeItem::DontShowIndicator);
    return true;
}

bool CVexRTreeView::DeleteInstrumentItem(CTreeItem *item)
{
    // An instrument node is never deleted here (Disconnect ends it).
    if (item == nullptr || item->parent() == nullptr || item->parent() == RootItem(MyInstruments))
        return false;
    CVexInstrument *instrument = GetItemInstrument(item);
    if (instrument == nullptr || ShowMessageId(IDS_DELETE_PERMANENTLY, MB_YESNO) != IDYES)
        return false;
    // The item's own instrument, which is the current one once the item was listed.
    const std::string refused = ::DeleteInstrumentItems(*instrument, {"{" + GetInstrumentPath(item, false) + "}"});
    if (!refused.empty())
        ShowMessage(refused, MB_OK | MB_ICONEXCLAMATION);
    return true;
}

void CVexRTreeView::ForgetInstrument(CTreeItem *node)
{
    if (m_document == nullptr)
        return;
    std::shared_ptr<CVexInstrument> instrument = m_document->Instruments().Remove(ItemId(node));
    if (instrument && m_document->m_pConnection == instrument.get())
        m_document->m_pConnection = nullptr;
    // The instrument ends here unless a polling pass still holds it.
}
