#include "instrument/connector.h"

#include "common/listtext.h"
#include "common/messages.h"
#include "instrument/instrumenthost.h"
#include "instrument/vexinstrument.h"
#include "platform/vexsrv/vexsrv.h"

#include <cstdio>

namespace instrument {

const char *const kConnectModels =
    "vex407,vex412,vex415,vex423,vex562,vex564,vex566,vex568,vex960-1,QX2044,vex575,vex955,modem";

namespace {

constexpr size_t kMaxConnectionText = 512;
constexpr int kReplyWaitMs = 10;
const char *const kNotEstablished = "Connection not established";

} // namespace

std::string ClientDescriptor(const std::string &clientName)
{
    // The pair of client numbers tells the instrument server which program asks.
    const bool watch = clientName == "vexwatch";
    char text[600];
    std::snprintf(text, sizeof text, "client={%s,%d,%d},interactive", clientName.c_str(), watch ? 2 : 1, 5);
    return std::string(text) + ",modem" + ",service";
}

std::string WithClientDescriptor(const std::string &connection, const std::string &descriptor)
{
    CMultiArray array(connection);
    array[1].Add(descriptor);
    return array.ToString();
}

std::string NodeTextOf(const std::string &connection)
{
    return CMultiArray(connection.substr(0, kMaxConnectionText)).GetAt(0).ToString();
}

InstrumentConnector::InstrumentConnector(bool &connecting) : m_connecting(connecting) {}

InstrumentConnector::~InstrumentConnector() = default;

InstrumentConnector::Started InstrumentConnector::Begin(const std::string &request, bool tellFailure)
{
    InstrumentHost &host = CurrentInstrumentHost();
    const std::string descriptor = ClientDescriptor(host.ClientName());
    if (m_connecting)
        return Started::Busy;

    m_pending.reset();
    m_connected = false;
    m_connecting = true;
    m_tellFailure = tellFailure;
    bool cancel = true;
    std::string chosen;
    if (!host.CanAskUser()) {
        // Nobody could answer the chooser. A stored connection names its instrument and is
        // connected as it stands; a request without one cannot be served and is told.
        const CMultiArray stored(request);
        if (!stored.IsValue() && stored.GetSize() >= 2) {
            chosen = request;
            cancel = false;
        } else if (!request.empty() && request != "?" && m_tellFailure) {
            ShowMessage(kNotEstablished, MB_OK | MB_ICONEXCLAMATION);
        }
    } else if (vexsrv::IVexSrvGUI *chooser = host.ConnectionChooser();
               !chooser || !chooser->SelectConnection(WithClientDescriptor(request, descriptor),
                                                      kConnectModels, "", cancel, chosen)) {
        // A chooser that fails ends the attempt as a cancel does.
        cancel = true;
    }
    if (cancel) {
        m_connecting = false;
        return Started::Cancelled;
    }
    m_chosen = chosen;
    // The client descriptor joins element 1 of a chosen list: parsed once, and only for a
    // connection that is tried (a stored text may be long and deeply nested).
    CMultiArray parsed(chosen);
    if (!parsed.IsValue() && parsed.GetSize() >= 2) {
        parsed[1].Add(descriptor);
        chosen = parsed.ToString();
    }
    // The instrument (and its worker thread) is made only for a connection that is tried.
    m_pending = std::make_unique<CVexInstrument>();
    m_pending->PostCommand("setconnection " + chosen);
    m_posted = std::chrono::steady_clock::now();
    if (InstrumentProgress *progress = host.Progress()) {
        progress->Show("Initializing instrument connection", 0.1f, 0.1f, false);
        progress->SetSubText("");
        progress->SetAutoSpeed(10);
    }
    return Started::Posted;
}

InstrumentConnector::Tick InstrumentConnector::OnTick()
{
    if (!m_pending || m_connected)
        return Tick::Idle;
    std::string reply;
    if (!m_pending->WaitReply(kReplyWaitMs, reply)) {
        if (std::chrono::steady_clock::now() - m_posted < CVexCOM::CommandTimeout())
            return Tick::Waiting;
        // No answer within the bound: the attempt ends as a refused one does (the
        // instrument's worker is abandoned with it).
        reply.clear();
    }
    EndProgress();
    m_connecting = false;
    if (reply == "OK") {
        m_connected = true;
        return Tick::Connected;
    }
    // "ERROR", "CANCELED" and any other answer end the attempt.
    m_pending.reset();
    if (m_tellFailure)
        ShowMessage(kNotEstablished, MB_OK | MB_ICONEXCLAMATION);
    return Tick::Failed;
}

std::shared_ptr<CVexInstrument> InstrumentConnector::TakeConnected(std::string &connection)
{
    if (!m_pending || !m_connected)
        return nullptr;
    m_connected = false;
    connection = m_pending->Command("getconnection");
    // An instrument that connected but did not name its connection keeps the one it was
    // connected with, so its node has a name and it can connect again.
    if (connection.empty() || connection == "ERROR" || connection == "CANCELED")
        connection = m_chosen;
    m_pending->SetConnection(connection);
    m_pending->SetTag("survey");
    return std::shared_ptr<CVexInstrument>(m_pending.release());
}

void InstrumentConnector::EndProgress()
{
    if (InstrumentProgress *progress = CurrentInstrumentHost().Progress())
        progress->Show("", 0.0f, 0.0f, false);
}

} // namespace instrument
