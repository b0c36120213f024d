#include "browser/commands/listinstrumentcommands.h"

#include "browser/actions/commandmap.h"
#include "browser/actions/commandtable.h"
#include "browser/commands/instrumentcommands.h"
#include "browser/views/browserdocument.h"
#include "browser/views/vexrlistview.h"
#include "browser/views/vexrtreeview.h"
#include "instrument/setupcontrol.h"
#include "instrument/vexinstrument.h"

using instrument::CVexInstrument;
using instrument::SetupInstrument;
using instrument::StartMeasurement;
using instrument::StopMeasurement;
namespace fileflags = common::fileflags;

namespace browser {

namespace {

bool IsInstrumentEntry(const FILE_ID &entry)
{
    return (entry.m_Flags & fileflags::Instrument) != 0;
}

} // namespace

void ListInstrumentCommands::Install(CommandMap &commands)
{
    const auto rule = [this](int id) {
        return [this, id](CommandUI &ui) { OnUpdateInstrumentCommand(id, ui); };
    };
    // Each command is kept under its toolbar id; its popup-menu id finds it through the alias.
    // Connect is only ruled here; its handler is the document's. The list's Refresh (its own
    // handler, every folder) keeps no instrument rule.
    commands.SetAlias(InstrumentCommandOf);
    commands.On(ID_CONNECT, {}, rule(ID_CONNECT));
    const std::pair<int, void (ListInstrumentCommands::*)()> handlers[] = {
        {ID_INSTRUMENT_STATUS, &ListInstrumentCommands::OnStatus},
        {ID_DISCONNECT, &ListInstrumentCommands::OnDisconnect},
        {ID_START_MEASUREMENT, &ListInstrumentCommands::OnStartMeasurement},
        {ID_STOP_MEASUREMENT, &ListInstrumentCommands::OnStopMeasurement},
        {ID_INSTRUMENT_SETUP, &ListInstrumentCommands::OnInstrumentSetup},
        {ID_POLL_ON_OFF, &ListInstrumentCommands::OnTogglePolling},
    };
    for (const auto &[id, handler] : handlers)
        commands.On(
            id, [this, method = handler] { (this->*method)(); }, rule(id));
    // Always enabled where its menu shows it.
    commands.On(ID_SEND_TO_MY_MEASUREMENTS, [this] { OnSendToMyMeasurements(); });
}

CVexInstrument *ListInstrumentCommands::InstrumentOf(const FILE_ID &entry) const
{
    CVexRTreeView *tree = m_list.GetDocument() ? m_list.GetDocument()->GetTreeView() : nullptr;
    if (tree == nullptr || entry.m_Value == 0)
        return nullptr;
    return m_list.GetDocument()->ItemInstrument(tree->Model().FindItem(entry.m_Value));
}

std::vector<CVexInstrument *> ListInstrumentCommands::InstrumentsOf(const FileIdList &entries) const
{
    std::vector<CVexInstrument *> instruments;
    for (const FILE_ID &entry : entries)
        if (CVexInstrument *instrument = IsInstrumentEntry(entry) ? InstrumentOf(entry) : nullptr)
            instruments.push_back(instrument);
    return instruments;
}

std::vector<CVexInstrument *> ListInstrumentCommands::Collected(DocumentList list) const
{
    BrowserDocument *document = m_list.GetDocument();
    return document ? InstrumentsOf((document->*list)()) : std::vector<CVexInstrument *>();
}

void ListInstrumentCommands::OnStatus()
{
    BrowserDocument *document = m_list.GetDocument();
    if (document == nullptr || (m_list.GetSelectedItemIds() & fileflags::Instrument) == 0)
        return;
    // One dialog after the other.
    for (CVexInstrument *instrument : InstrumentsOf(document->DeleteList()))
        ShowInstrumentStatus(instrument);
    document->ClearDeleteList();
}

void ListInstrumentCommands::OnDisconnect()
{
    BrowserDocument *document = m_list.GetDocument();
    CVexRTreeView *tree = document ? document->GetTreeView() : nullptr;
    if (tree == nullptr || (m_list.GetSelectedItemIds() & fileflags::Instrument) == 0)
        return;
    TreeItem *parent = nullptr;
    // A copy: the window's events run while an instrument is asked, and the enable rules
    // gather the selection into the document's list anew.
    const FileIdList entries = document->DeleteList();
    for (const FILE_ID &entry : entries) {
        TreeItem *node = entry.m_Value != 0 ? tree->Model().FindItem(entry.m_Value) : nullptr;
        if (node == nullptr)
            continue;
        // A connection another node shares stays.
        CVexInstrument *instrument = document->ItemInstrument(node);
        if (instrument && !document->Instruments().IsShared(entry.m_Value))
            instrument->Command("disconnect");
        parent = node->parent();
        tree->DeleteItem(node);
    }
    if (parent != nullptr && parent->childCount() == 0)
        tree->ResetItem(parent);
    document->ClearDeleteList();
    document->ListItem(tree->currentItem(), false);
}

void ListInstrumentCommands::OnStartMeasurement()
{
    m_list.GetSelectedFileIds();
    for (CVexInstrument *instrument : Collected(&BrowserDocument::CopyList))
        StartMeasurement(instrument);
}

void ListInstrumentCommands::OnStopMeasurement()
{
    m_list.GetSelectedFileIds();
    for (CVexInstrument *instrument : Collected(&BrowserDocument::CopyList))
        StopMeasurement(instrument);
}

void ListInstrumentCommands::OnInstrumentSetup()
{
    m_list.GetSelectedFileIds();
    for (CVexInstrument *instrument : Collected(&BrowserDocument::CopyList)) {
        // Polling of this instrument waits while its own setup runs.
        const bool polled = IsPolled(*instrument);
        if (polled)
            TogglePolling(*instrument);
        SetupInstrument(instrument);
        if (polled)
            TogglePolling(*instrument);
    }
}

void ListInstrumentCommands::OnTogglePolling()
{
    m_list.GetSelectedItemIds();
    for (CVexInstrument *instrument : Collected(&BrowserDocument::DeleteList))
        TogglePolling(*instrument);
}

void ListInstrumentCommands::OnSendToMyMeasurements()
{
    BrowserDocument *document = m_list.GetDocument();
    CVexRTreeView *tree = document ? document->GetTreeView() : nullptr;
    if (tree == nullptr)
        return;
    m_list.GetSelectedFileIds();
    if (!SendCopyListToMyMeasurements(*document, true))
        return;
    TreeItem *item = tree->currentItem();
    tree->CollapseAndReset(item);
    document->ListItem(item, false);
}

void ListInstrumentCommands::OnUpdateInstrumentCommand(int id, CommandUI &ui)
{
    ui.enabled = false;
    BrowserDocument *document = m_list.GetDocument();
    CVexRTreeView *tree = document ? document->GetTreeView() : nullptr;
    if (tree == nullptr || tree->currentItem() == nullptr ||
        tree->currentItem() != tree->Model().RootItem(CVexRTreeView::MyInstruments))
        return;
    const int command = InstrumentCommandOf(id);
    if (command == ID_CONNECT) {
        // As on the tree: whenever "My Instruments" is selected a new user can connect one,
        // whichever pane has the focus.
        ui.enabled = !document->m_Connecting;
        return;
    }
    ui.enabled = !m_list.GetSelectedRows().empty();
    if (command == ID_START_MEASUREMENT || command == ID_STOP_MEASUREMENT || command == ID_INSTRUMENT_SETUP) {
        m_list.GetSelectedItemIds();
        for (CVexInstrument *instrument : InstrumentsOf(document->DeleteList()))
            ui.enabled = MeasurementCommandAllowed(id, instrument->GetConnection());
    } else if (command == ID_POLL_ON_OFF) {
        m_list.GetSelectedItemIds();
        bool anyPolled = false;
        for (CVexInstrument *instrument : InstrumentsOf(document->DeleteList())) {
            if (!PollingAllowed(instrument->GetConnection()))
                ui.enabled = false;
            anyPolled = anyPolled || IsPolled(*instrument);
        }
        ui.checked = anyPolled;
        ui.text = anyPolled ? "Turn polling off" : "Turn polling on";
    }
}

} // namespace browser
