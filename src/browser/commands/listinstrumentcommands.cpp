#include "browser/commands/listinstrumentcommands.h"

#include "browser/actions/commandmap.h"
#include "browser/actions/commandtable.h"
#include "browser/commands/instrumentcommands.h"
#include "browser/models/treemodel.h"
#include "browser/views/browserdocument.h"
#include "browser/views/vexrlistview.h"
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
    const BrowserDocument *document = m_list.GetDocument();
    return document ? document->NodeInstrument(entry.m_Value) : nullptr;
}

bool ListInstrumentCommands::InstrumentsListed() const
{
    const BrowserDocument *document = m_list.GetDocument();
    const TreeItem *item = document ? document->ListedItem() : nullptr;
    const auto *model = item ? qobject_cast<const TreeModel *>(item->model()) : nullptr;
    return model != nullptr && item == model->RootItem(TreeModel::MyInstruments);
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
    if (document == nullptr || document->ListedItem() == nullptr ||
        (m_list.GetSelectedItemIds() & fileflags::Instrument) == 0)
        return;
    // A copy: the window's events run while an instrument is asked, and the enable rules
    // gather the selection into the document's list anew.
    const FileIdList entries = document->DeleteList();
    for (const FILE_ID &entry : entries) {
        if (entry.m_Value == 0)
            continue;
        // A connection another node shares stays: each node leaves before the next is asked.
        CVexInstrument *instrument = document->NodeInstrument(entry.m_Value);
        if (instrument && !document->Instruments().IsShared(entry.m_Value))
            instrument->Command("disconnect");
        emit m_list.nodeDisconnected(entry.m_Value);
    }
    document->ClearDeleteList();
    document->ListItem(document->ListedItem(), false);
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
    // Without a listed item the list has no rows to send.
    if (document == nullptr || document->ListedItem() == nullptr)
        return;
    if (!SendToMyMeasurements(*document, m_list.SelectedFiles(), true))
        return;
    emit m_list.measurementsChanged();
    // The item listed now: the window's events ran while the files came.
    if (const TreeItem *item = document->ListedItem())
        emit m_list.refillRequested(TreeModel::ItemId(item));
}

void ListInstrumentCommands::OnUpdateInstrumentCommand(int id, CommandUI &ui)
{
    ui.enabled = false;
    BrowserDocument *document = m_list.GetDocument();
    if (document == nullptr || !InstrumentsListed())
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
