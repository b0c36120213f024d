#include "transferengine.h"

#include "tyrserver/tyrtexts.h"

#include "platform/quaylink/quaylink.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>

namespace tyrserver {

TransferEngine::TransferEngine(QObject *parent)
    : QObject(parent), m_PacketHandler(std::make_unique<Quaylink::PacketHandler>(this, kBaseMessage)),
      m_FileServer(std::make_unique<Quaylink::FileServer>()),
      m_ChoicePrompter(std::make_unique<ScriptedChoicePrompter>())
{
    Quaylink::SetSerialCompression(true);
    Quaylink::SetParallelCompression(true);
}

TransferEngine::~TransferEngine()
{
    // The engine and the link post to the handler: stop them before it goes.
    m_ScriptEngine.reset();
    m_Scripts.clear();
    m_FileServer.reset();
    m_PacketHandler.reset();
}

bool TransferEngine::TryBeginRequest()
{
    if (m_Busy)
        return false;
    m_Busy = true;
    return true;
}

void TransferEngine::SetText(const std::string &text, bool append)
{
    if (append) {
        m_LogText += "\r\n" + text;
        emit logAppended(text);
        return;
    }
    m_LogText = text;
    emit logReplaced(text);
}

void TransferEngine::SetStatus(const std::string &text)
{
    m_StatusText = text;
    emit statusChanged(text);
}

void TransferEngine::SetProgress(int file, int total)
{
    m_FileProgress = file;
    m_TotalProgress = total;
    emit progressChanged(file, total);
}

void TransferEngine::ShowTransferCompleted()
{
    emit transferCompleted();
    SetText(texts::kTransferCompleted, true);
}

Quaylink::Packet TransferEngine::WaitForReply(uint16_t type, uint32_t sequence, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    // How long the wait goes without answering other clients' calls.
    constexpr int64_t kCallSliceMs = 20;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        Quaylink::Packet reply = m_PacketHandler->WaitForPacket(type, static_cast<int>(std::min(left, kCallSliceMs)));
        if (reply.IsNull() && sequence != 0 && !m_FileServer->IsConnected()) {
            // The link is gone: nothing will answer, so the wait ends now (after one last look
            // for a reply that came just before the end).
            reply = m_PacketHandler->WaitForPacket(type, 0);
            if (reply.IsNull() || reply.Sequence() != sequence) {
                m_NoReplyLinkDown = true;
                SetText(texts::kNotConnected, true);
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
    SetText(texts::kTimeoutWait, true);
    return Quaylink::Packet();
}

Quaylink::Packet TransferEngine::Request(Quaylink::Packet &request, int timeoutMs)
{
    m_NoReplyLinkDown = false;
    uint16_t type = request.Type();
    uint32_t sequence = m_FileServer->Post(request);
    if (sequence == 0) {
        // Not connected: nothing will answer, so do not sit out the time-out.
        m_NoReplyLinkDown = true;
        SetText(texts::kNotConnected, true);
        return Quaylink::Packet();
    }
    return WaitForReply(type, sequence, timeoutMs);
}

std::string TransferEngine::NoReplyRecord(const std::string &timeoutRecord) const
{
    if (!m_NoReplyLinkDown)
        return timeoutRecord;
    // The record's heading stays, so that clients read it as before; its text says why.
    const size_t heading = timeoutRecord.find('}');
    return timeoutRecord.substr(0, heading + 1) + ",{" + texts::kNotConnected + "}";
}

bool TransferEngine::event(QEvent *e)
{
    int type = static_cast<int>(e->type());
    if (type < kBaseMessage || type > kBaseMessage + Quaylink::PtScriptListCompleted)
        return QObject::event(e);
    // Claiming the packet releases it when this handler ends; a reply already taken by its
    // request reads as a null packet and needs nothing more.
    Quaylink::Packet packet(static_cast<Quaylink::PacketEvent *>(e)->handle());
    if (packet.IsNull())
        return true;
    switch (type - kBaseMessage) {
    case Quaylink::PtConnectionDropped:
        OnConnectionDropped(packet);
        break;
    case Quaylink::PtScriptListCompleted:
        OnScriptListCompleted(packet);
        break;
    case Quaylink::PtScriptStarted:
        OnScriptStarted(packet);
        break;
    case Quaylink::PtScriptFinished:
        // A waiting upload takes its own end; it is not counted here.
        if (m_UploadList != 0 && m_UploadList == m_ListSerial) {
            m_UploadEnd = std::make_unique<Quaylink::Packet>(packet);
            m_UploadEndList = m_ListSerial;
        }
        else
            OnScriptFinished(packet);
        break;
    case Quaylink::PtBeginFile:
        OnBeginFileTransfer(packet);
        break;
    case Quaylink::PtFileProgress:
        OnFileProgress(packet);
        break;
    case Quaylink::PtEndFile:
        OnEndFileTransfer(packet);
        break;
    case Quaylink::PtDirDeleted:
        OnDirDeleted(packet);
        break;
    case Quaylink::PtFileDeleted:
        OnFileDeleted(packet);
        break;
    case Quaylink::PtCreated:
        OnNamed(packet, " created");
        break;
    case Quaylink::PtRenamed:
        OnNamed(packet, " renamed");
        break;
    case Quaylink::PtDirPrompt:
        OnDirPrompt(packet);
        break;
    case Quaylink::PtFilePrompt:
        OnFilePrompt(packet);
        break;
    case Quaylink::PtFileError:
        OnFileErrorPrompt(packet);
        break;
    case Quaylink::PtDirFileMismatch:
        OnDirFileMismatchPrompt();
        break;
    default:
        // Late replies, keep-alives and engine events are released unread.
        break;
    }
    return true;
}

} // namespace tyrserver
