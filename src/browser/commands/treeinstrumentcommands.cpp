/*
 * Puts the tree's instrument commands into a command map and carries them out on the tree's
 * current item. Install pairs handlers with enable rules, and both look the selection up again on
 * each call, so this object keeps no copy of it. The path from item to instrument and connection
 * text runs through the tree's document, which may be absent. The Disconnect, Status, Start, Stop,
 * Setup and Poll handlers need an instrument node, that is, a direct child of the "My Instruments"
 * root. Sending and deleting need something deeper.
 */
#include "browser/commands/treeinstrumentcommands.h"

#include "browser/actions/commandmap.h"
#include "browser/actions/commandtable.h"
#include "browser/commands/instrumentcommands.h"
#include "browser/views/browserdocument.h"
#include "browser/views/vexrtreeview.h"
#include "common/appservices.h"
#include "common/messages.h"
#include "common/stringtable.h"
#include "instrument/instrumentdelete.h"
#include "instrument/setupcontrol.h"
#include "instrument/vexinstrument.h"

#include <set>
#include <utility>

using common::WaitCursor;
using instrument::CVexInstrument;
using instrument::DeleteInstrumentItems;
using instrument::SetupInstrument;
using instrument::StartMeasurement;
using instrument::StopMeasurement;

namespace browser {

// The handlers and rules capture this object by pointer, so it must live as long as the map can
// call them.
void TreeInstrumentCommands::Install(CommandMap &commands)
{
    // Disconnect and Status need only a selected node, not an instrument behind it, so a node
    // whose instrument lookup gives nullptr can still be removed.
    const auto onNode = [this](CommandUI &ui) { ui.enabled = NodeSelected(); };
    // Each command is kept under its toolbar id; its popup-menu id finds it through the alias.
    // The rules run on every focus change: they read the connection text the instrument stored
    // when it connected instead of asking the server.
    commands.SetAlias(InstrumentCommandOf);
    commands.On(
        ID_CONNECT, [this] { OnConnect(); },
        [this](CommandUI &ui) {
            // Connect belongs to the root itself, not to the nodes below it, and stays disabled
            // while the document has an attempt running.
            const BrowserDocument *document = m_tree.GetDocument();
            ui.enabled = m_tree.currentItem() == m_tree.Model().RootItem(CVexRTreeView::MyInstruments) &&
                         !(document && document->m_Connecting);
        });
    commands.On(ID_DISCONNECT, [this] { OnDisconnect(); }, onNode);
    commands.On(ID_INSTRUMENT_STATUS, [this] { OnStatus(); }, onNode);
    // These three share one rule, in which only the command id differs, so a table of member
    // functions registers them in one loop.
    const std::pair<int, void (TreeInstrumentCommands::*)()> measurement[] = {
        {ID_START_MEASUREMENT, &TreeInstrumentCommands::OnStart},
        {ID_STOP_MEASUREMENT, &TreeInstrumentCommands::OnStop},
        {ID_INSTRUMENT_SETUP, &TreeInstrumentCommands::OnSetup},
    };
    for (const auto &entry : measurement) {
        // The lambdas run long after the loop and its table are gone, so they capture the id and
        // the method by value.
        const int command = entry.first;
        const auto method = entry.second;
        commands.On(
            command, [this, method] { (this->*method)(); },
            [this, command](CommandUI &ui) {
                CVexInstrument *instrument = SelectedNodeInstrument();
                ui.enabled = instrument && MeasurementCommandAllowed(command, instrument->GetConnection());
            });
    }
    commands.On(
        ID_POLL_ON_OFF, [this] { OnPollOnOff(); },
        [this](CommandUI &ui) {
            // Without an instrument the command is both disabled and unchecked, and the connection
            // and the polling state are not read.
            CVexInstrument *instrument = SelectedNodeInstrument();
            ui.enabled = instrument && PollingAllowed(instrument->GetConnection());
            ui.checked = instrument && IsPolled(*instrument);
            ui.text = "Poll on/off";
        });
    // This one is registered without an enable rule, so its handler has to check the selection
    // itself.
    commands.On(ID_SEND_TO_MY_MEASUREMENTS, [this] { OnSendToMyMeasurements(); });
}

CommandMenu TreeInstrumentCommands::NodeMenu(const TreeItem *node) const
{
    CommandMenu menu;
    menu.items = {ID_MENU_DISCONNECT,        ID_MENU_INSTRUMENT_STATUS, ID_SEPARATOR,
                  ID_MENU_START_MEASUREMENT, ID_MENU_STOP_MEASUREMENT,  ID_MENU_INSTRUMENT_SETUP,
                  ID_MENU_POLL_ON_OFF};
    // Disconnect is left out of this set, so it stays usable in each branch below, even for a node
    // without an instrument.
    const std::set<int> all = {ID_MENU_START_MEASUREMENT, ID_MENU_STOP_MEASUREMENT, ID_MENU_INSTRUMENT_SETUP,
                               ID_MENU_POLL_ON_OFF, ID_MENU_INSTRUMENT_STATUS};
    if (ItemInstrument(node) == nullptr) {
        menu.grayed = all;
        return menu;
    }
    // The order of the tests matters: a text that holds both "407" and "dummy" takes the first
    // branch and loses Setup as well. With "dummy" alone, Setup and Disconnect stay usable. A text
    // with none of the three grays nothing.
    const std::string connection = ItemConnection(node);
    if (ConnectionHolds(connection, "407") || ConnectionHolds(connection, "local"))
        menu.grayed = all;
    else if (ConnectionHolds(connection, "dummy"))
        menu.grayed = {ID_MENU_START_MEASUREMENT, ID_MENU_STOP_MEASUREMENT, ID_MENU_POLL_ON_OFF,
                       ID_MENU_INSTRUMENT_STATUS};
    return menu;
}

bool TreeInstrumentCommands::NodeSelected() const
{
    const TreeItem *item = m_tree.currentItem();
    // The parent test accepts direct children of the root only. The root itself and a folder
    // inside an instrument both give false.
    return item != nullptr && item->parent() == m_tree.Model().RootItem(CVexRTreeView::MyInstruments);
}

CVexInstrument *TreeInstrumentCommands::ItemInstrument(const TreeItem *item) const
{
    const BrowserDocument *document = m_tree.GetDocument();
    return document ? document->ItemInstrument(item) : nullptr;
}

std::string TreeInstrumentCommands::ItemConnection(const TreeItem *item) const
{
    const BrowserDocument *document = m_tree.GetDocument();
    return document ? document->ItemConnection(item) : "ERROR";
}

CVexInstrument *TreeInstrumentCommands::SelectedNodeInstrument() const
{
    // The node test comes first because ItemInstrument also serves items deeper in an instrument,
    // as in DeleteInstrumentItem. A selected folder must not start or stop a measurement.
    return NodeSelected() ? ItemInstrument(m_tree.currentItem()) : nullptr;
}

void TreeInstrumentCommands::OnConnect()
{
    WaitCursor wait;
    if (BrowserDocument *document = m_tree.GetDocument())
        document->ConnectInstrument("");
}

void TreeInstrumentCommands::OnDisconnect()
{
    TreeItem *item = m_tree.currentItem();
    TreeItem *root = m_tree.Model().RootItem(CVexRTreeView::MyInstruments);
    if (item == nullptr || item->parent() != root)
        return;
    // A connection another node shares stays.
    CVexInstrument *instrument = ItemInstrument(item);
    // The instrument and its sharing are looked up through the item, so this has to come before
    // DeleteItem. Without a document ItemInstrument has already given nullptr, and no command is
    // sent.
    BrowserDocument *document = m_tree.GetDocument();
    if (instrument && !(document && document->Instruments().IsShared(TreeModel::ItemId(item))))
        instrument->Command("disconnect");
    m_tree.DeleteItem(item);
    if (root->childCount() == 0)
        m_tree.ResetItem(root);
    // With the root current, NodeSelected is false and the rule for Connect can allow a new
    // connection.
    m_tree.setCurrentItem(root);
}

void TreeInstrumentCommands::OnPollOnOff()
{
    if (CVexInstrument *instrument = SelectedNodeInstrument())
        TogglePolling(*instrument);
}

void TreeInstrumentCommands::OnStatus()
{
    if (NodeSelected())
        ShowInstrumentStatus(ItemInstrument(m_tree.currentItem()));
}

void TreeInstrumentCommands::OnStart()
{
    StartMeasurement(SelectedNodeInstrument());
}

void TreeInstrumentCommands::OnStop()
{
    StopMeasurement(SelectedNodeInstrument());
}

void TreeInstrumentCommands::OnSetup()
{
    SetupInstrument(SelectedNodeInstrument());
}

void TreeInstrumentCommands::OnSendToMyMeasurements()
{
    // Only folders inside an instrument are sent.
    TreeItem *item = m_tree.currentItem();
    BrowserDocument *document = m_tree.GetDocument();
    TreeItem *root = m_tree.Model().RootItem(CVexRTreeView::MyInstruments);
    // The root and the nodes directly below it are refused on top of the IsInstrumentItem test, so
    // sending starts at the third level: root, node, folder.
    if (document == nullptr || item == nullptr || !m_tree.Model().IsInstrumentItem(item) || item == root ||
        item->parent() == root)
        return;
    // The files have to arrive before the sync below, which brings the measurement folder's
    // children up to date.
    SendToMyMeasurements(*document, m_tree.SelectedFiles(item), false);
    // What came in shows under "My Measurements" at once.
    m_tree.SyncPcChildren(m_tree.Model().RootItem(CVexRTreeView::MyMeasurements));
    m_tree.CollapseAndReset(item);
    document->ListItem(item, false);
}

bool TreeInstrumentCommands::DeleteInstrumentItem(TreeItem *item)
{
    // An instrument node is never deleted here (Disconnect ends it).
    if (item == nullptr || item->parent() == nullptr ||
        item->parent() == m_tree.Model().RootItem(CVexRTreeView::MyInstruments))
        return false;
    CVexInstrument *instrument = ItemInstrument(item);
    // The instrument is tested first, so the user is not asked about an item that has none. Any
    // answer but Yes leaves the item alone.
    if (instrument == nullptr || ShowMessageId(IDS_DELETE_PERMANENTLY, MB_YESNO) != IDYES)
        return false;
    // The item's own instrument, which is the current one once the item was listed.
    const std::string refused =
        ::DeleteInstrumentItems(*instrument, {"{" + m_tree.Model().GetInstrumentPath(item, false) + "}"});
    if (!refused.empty())
        ShowMessage(refused, MB_OK | MB_ICONEXCLAMATION);
    return true;
}

} // namespace browser
