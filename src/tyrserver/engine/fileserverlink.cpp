// The link's busy flag, its connection (connect, the connect result, disconnect) and the waits
// of its requests.
#include "fileserverlink.h"

#include "enginereport.h"

#include "tyrserver/bracetext.h"
#include "tyrserver/tyrtexts.h"

#include "platform/quaylink/quaylink.h"
#include "platform/ui/ui.h"

#include <QCoreApplication>
#include <QSysInfo>

#include <algorithm>
#include <chrono>

namespace tyrserver {

namespace {

constexpr int kInstrumentModel = 423;

void showError(const std::string &text)
{
    ui::prompter().show({text, "TyrServer", ui::Icon::Error, ui::Buttons::Ok});
}

} // namespace

FileServerLink::FileServerLink(QObject &receiver, EngineReport &report)
    : m_Receiver(receiver), m_Report(report),
      m_PacketHandler(std::make_unique<Quaylink::PacketHandler>(&receiver, kBaseMessage)),
      m_FileServer(std::make_unique<Quaylink::FileServer>())
{
    Quaylink::SetSerialCompression(true);
    Quaylink::SetParallelCompression(true);
}

FileServerLink::~FileServerLink()
{
    // The link posts to the handler: stop it before the handler goes.
    m_FileServer.reset();
    m_PacketHandler.reset();
}

bool FileServerLink::TryBeginRequest()
{
    if (m_Busy)
        return false;
    m_Busy = true;
    return true;
}

std::string FileServerLink::Connect(int type, const std::string &text, const std::string &measDir)
{
    m_ConnectionType = type;
    m_ConnectionString = text;
    m_MeasDir = measDir;
    m_KeepConnected = false;
    // A connect result left over from an attempt that timed out must not answer this one.
    while (!m_PacketHandler->WaitForPacket(Quaylink::PtConnectResult, 0).IsNull()) {
    }
    m_FileServer->Connect(m_PacketHandler.get(), type, text, false);

    std::string result;
    if (type == CtLocal) {
        result = Format("{OK},{%d,%s}", type, text.c_str());
    } else {
        Quaylink::Packet packet = WaitForReply(Quaylink::PtConnectResult, 0, m_ConnectTimeoutMs);
        if (packet.IsNull()) {
            result = "{error},{Timeout in SetConnection()}";
        } else {
            int code = OnConnectResult(packet, measDir);
            if (code == -1)
                result = "{error},{Caught exception in OnConnectResult()}";
            else if (code != 0)
                result = "{error},{" + ErrorCodeText(code) + "}";
            else
                result = Format("{OK},{%d,%s}", type, text.c_str());
        }
    }
    m_KeepConnected = type != CtLocal && result.rfind("{OK}", 0) == 0;
    m_Report.SetText(result, false);
    return result;
}

bool FileServerLink::EnsureConnected()
{
    if (m_FileServer->IsConnected())
        return true;
    if (!m_KeepConnected)
        return false;
    m_Report.SetText("Reconnecting: " + m_ConnectionString, true);
    while (!m_PacketHandler->WaitForPacket(Quaylink::PtConnectResult, 0).IsNull()) {
    }
    m_FileServer->Connect(m_PacketHandler.get(), m_ConnectionType, m_ConnectionString, false);
    Quaylink::Packet packet = WaitForReply(Quaylink::PtConnectResult, 0, m_ConnectTimeoutMs);
    if (packet.IsNull())
        return false;
    // A server that refuses now is told in the log only: no box while a client waits for its
    // answer, and the request then answers "Not connected".
    Quaylink::Packet peek = Quaylink::Packet::FromWire(packet.Type(), packet.Sequence(), packet.Payload());
    uint32_t error = 0;
    peek >> error;
    if (error != 0 || peek.Failed()) {
        m_Report.SetText(Format("Error %d reconnecting", static_cast<int32_t>(error)), true);
        return false;
    }
    return OnConnectResult(packet, m_MeasDir) == 0 && m_FileServer->IsConnected();
}

int FileServerLink::OnConnectResult(Quaylink::Packet &packet, const std::string &measDir)
{
    uint32_t error = 0;
    Quaylink::LinkInfo link;
    packet >> error >> link;
    Quaylink::String pipeName;
    if (link.LinkType() == CtNamedPipe && error == 0)
        packet >> pipeName;
    if (packet.Failed()) {
        // A connect result that does not read whole cannot be trusted.
        const char *text = "*** EXCEPTION IN OnConnectResult ***";
        m_Report.SetText(text, true);
        showError(text);
        ClearBusy();
        return -1;
    }

    const int code = static_cast<int32_t>(error);
    m_Report.SetText(Format("Connection  type: %d, Error: %d", link.LinkType(), code), true);
    if (code != 0) {
        std::string text = Format(texts::kErrorConnecting, code);
        showError(text);
        m_Report.SetStatus(text + "\r\n" + texts::kInstrumentDisconnected);
        m_Report.SetText(text, true);
        return code;
    }

    std::string logLine;
    std::string status;
    const char *measDirText = measDir.c_str();
    switch (link.LinkType()) {
    case CtNamedPipe:
        logLine = Format(texts::kNamedPipeLog, pipeName.c_str());
        status = Format(texts::kNamedPipeStatus, kInstrumentModel, QSysInfo::machineHostName().toStdString().c_str(),
                        pipeName.c_str(), measDirText);
        break;
    case CtSocket:
        logLine = "TCP/IP";
        status = Format(texts::kSocketStatus, kInstrumentModel, (link.ipv4 >> 24) & 0xff, (link.ipv4 >> 16) & 0xff,
                        (link.ipv4 >> 8) & 0xff, link.ipv4 & 0xff, link.port, measDirText);
        break;
    case CtSerial: {
        Quaylink::Serial serial = link.AsSerial();
        logLine = status = Format(texts::kSerialConnection, static_cast<int>(serial.GetBaudRate()),
                                  static_cast<int>(serial.GetBlockSize()));
        break;
    }
    case CtParallel:
        logLine = status = Format(texts::kParallelConnection, static_cast<int>(link.AsParallel().ConnectionMode()));
        break;
    default:
        break;
    }
    m_Report.SetStatus(status);
    m_Report.SetText(logLine, true);
    return 0;
}

void FileServerLink::Disconnect()
{
    m_KeepConnected = false;
    m_Report.SetText("Disconnect", true);
    m_FileServer->Disconnect();
}

bool FileServerLink::IsConnected() const
{
    return m_FileServer->IsConnected();
}

std::string FileServerLink::ConnectionString() const
{
    return m_FileServer->ConnectionString();
}

void FileServerLink::SetScriptSource(Quaylink::Script &script)
{
    if (EnsureConnected())
        script.SetSrcServer(m_FileServer.get(), false);
    else
        script.SetSrcServer(m_ConnectionType, m_ConnectionString);
}

void FileServerLink::SetScriptDestination(Quaylink::Script &script)
{
    EnsureConnected();
    script.SetDstServer(m_FileServer.get(), false);
}

void FileServerLink::DeliverQueuedPackets()
{
    QCoreApplication::sendPostedEvents(&m_Receiver);
}

Quaylink::Packet FileServerLink::WaitForReply(uint16_t type, uint32_t sequence, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    // How long the wait goes without answering other clients' calls.
    constexpr int64_t kCallSliceMs = 20;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        if (StopRequested()) {
            // The program ends: nobody waits for this answer any more.
            m_Report.SetText(texts::kStopped, true);
            return Quaylink::Packet();
        }
        Quaylink::Packet reply = m_PacketHandler->WaitForPacket(type, static_cast<int>(std::min(left, kCallSliceMs)));
        if (reply.IsNull() && sequence != 0 && !m_FileServer->IsConnected()) {
            // The link is gone: nothing will answer, so the wait ends now (after one last look
            // for a reply that came just before the end).
            reply = m_PacketHandler->WaitForPacket(type, 0);
            if (reply.IsNull() || reply.Sequence() != sequence) {
                m_NoReplyLinkDown = true;
                m_Report.SetText(texts::kNotConnected, true);
                return Quaylink::Packet();
            }
        }
        if (reply.IsNull()) {
            // Calls from the bus arrive as meta-call events; only those are run here, so a slow
            // or endless peer never silences the server, and packets keep their order.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
            continue;
        }
        // Only this request's reply answers it; an older one is dropped here.
        if (sequence == 0 || reply.Sequence() == sequence)
            return reply;
    }
    m_Report.SetText(texts::kTimeoutWait, true);
    return Quaylink::Packet();
}

Quaylink::Packet FileServerLink::Request(Quaylink::Packet &request)
{
    return RequestWithin(request, m_RequestTimeoutMs);
}

bool FileServerLink::ChangesNothing(uint16_t type)
{
    return type == Quaylink::PtDriveList || type == Quaylink::PtFileInfo || type == Quaylink::PtChangeDirectory;
}

Quaylink::Packet FileServerLink::RequestWithin(Quaylink::Packet &request, int timeoutMs)
{
    Quaylink::Packet reply = RequestOnce(request, timeoutMs);
    if (reply.IsNull() && m_LostWhileWaiting && ChangesNothing(request.Type()) && !StopRequested()) {
        // The link was closed before the answer (a server ends an idle link, and its close may
        // come just after the request went out): a request that changes nothing is asked once
        // more on a link opened again.
        m_Report.SetText(texts::kAskingAgain, true);
        reply = RequestOnce(request, timeoutMs);
    }
    return reply;
}

Quaylink::Packet FileServerLink::RequestOnce(Quaylink::Packet &request, int timeoutMs)
{
    m_NoReplyLinkDown = false;
    m_LostWhileWaiting = false;
    uint16_t type = request.Type();
    EnsureConnected();
    const int64_t sent = Quaylink::SteadyMs();
    uint32_t sequence = m_FileServer->Post(request);
    if (sequence == 0) {
        // Not connected: nothing will answer, so do not sit out the time-out.
        m_NoReplyLinkDown = true;
        m_Report.SetText(texts::kNotConnected, true);
        return Quaylink::Packet();
    }
    Quaylink::Packet reply = WaitForReply(type, sequence, timeoutMs);
    m_LostWhileWaiting = reply.IsNull() && m_NoReplyLinkDown;
    if (reply.IsNull() && !m_NoReplyLinkDown && m_FileServer->IsConnected() && !StopRequested() &&
        timeoutMs >= m_RequestTimeoutMs &&
        (m_FileServer->LastHeardMs() <= sent || m_FileServer->CountMissedReply() >= 2)) {
        // Nothing at all came from the peer for a whole bound: it has stopped; or it left out a
        // second answer on this link while sending others. Its link is given up, so that its late
        // answers are never read and the next request opens a fresh one.
        m_FileServer->Drop(Quaylink::ErrTimeout);
    }
    return reply;
}

std::string FileServerLink::NoReplyRecord(const std::string &timeoutRecord) const
{
    if (!m_NoReplyLinkDown)
        return timeoutRecord;
    // The record's heading stays, so that clients read it as before; its text says why.
    const size_t heading = timeoutRecord.find('}');
    return timeoutRecord.substr(0, heading + 1) + ",{" + texts::kNotConnected + "}";
}

} // namespace tyrserver
