// The transfer engine's own work: making its parts, connecting, the end of a link, and the
// routing of every packet to the part that handles it.
#include "transferengine.h"

#include "tyrserver/bracetext.h"
#include "tyrserver/tyrtexts.h"

#include "platform/quaylink/quaylink.h"

namespace tyrserver {

TransferEngine::TransferEngine(QObject *parent)
    : EngineReport(parent), m_Link(*this, *this), m_Lists(m_Link, *this), m_Questions(m_Lists, *this),
      m_Media(m_Link, m_Lists, *this)
{
}

// The parts go in reverse order: the script engine stops before the link it posts to.
TransferEngine::~TransferEngine() = default;

std::string TransferEngine::SetConnection(int type, const std::string &text)
{
    // A list still running on the link being replaced (its end not yet seen, a question of it
    // open) ends now: it must not go on over the new link, nor a new list inherit its state.
    if (m_Lists.IsTransferRunning())
        m_Lists.StopEngine();
    if (type == CtLocal)
        m_Media.UseLocalDrives(text);
    return m_Link.Connect(type, text, m_LocalMeasDir);
}

void TransferEngine::OnConnectionDropped(Quaylink::Packet &packet)
{
    uint32_t error = 0;
    packet >> error;
    // A list whose peer hung up during its first requests asks one of them once more on a
    // fresh link: it goes on over that link (already up, perhaps), or ends by itself saying why.
    const bool listReopens = error == static_cast<uint32_t>(Quaylink::ErrConnectionFailed) && m_Lists.MayReopenLink();
    if (error != 0 && (listReopens || (m_Lists.IsTransferRunning() && m_Link.IsConnected()))) {
        SetText(Format(texts::kConnectionDroppedError, static_cast<int32_t>(error)), true);
        // Told when the list ends without a link.
        if (listReopens)
            m_Lists.HoldLinkLoss(error);
        return;
    }
    EndOfLink(error, true);
}

void TransferEngine::EndOfLink(uint32_t error, bool withLogLine)
{
    std::string line;
    if (error != 0) {
        ShowTransferCompleted();
        SetStatus(texts::kConnectionDropped);
        emit linkEnded();
        line = Format(texts::kConnectionDroppedError, static_cast<int32_t>(error));
    } else {
        emit linkEnded();
        line = texts::kNormalTermination;
    }
    if (withLogLine)
        SetText(line, true);
    // Reported once a new link is up, this is the end of the link it replaced: the new link's
    // transfer and busy flag are not this link's.
    if (m_Link.IsConnected())
        return;
    m_Lists.EndOnLostLink();
    m_Link.ClearBusy();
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
        m_Lists.OnScriptListCompleted(packet);
        // The list ended by itself after a loss held back for it, and no link is up again.
        if (uint32_t lost = m_Lists.TakeHeldLinkLoss(); lost != 0 && !m_Link.IsConnected())
            EndOfLink(lost, false);
        break;
    case Quaylink::PtScriptStarted:
        m_Lists.OnScriptStarted(packet);
        break;
    case Quaylink::PtScriptFinished:
        m_Lists.OnScriptFinished(packet);
        break;
    case Quaylink::PtBeginFile:
        m_Lists.OnBeginFileTransfer(packet);
        break;
    case Quaylink::PtFileProgress:
        m_Lists.OnFileProgress(packet);
        break;
    case Quaylink::PtEndFile:
        m_Lists.OnEndFileTransfer(packet);
        break;
    case Quaylink::PtDirDeleted:
        m_Lists.OnDirDeleted(packet);
        break;
    case Quaylink::PtFileDeleted:
        m_Lists.OnFileDeleted(packet);
        break;
    case Quaylink::PtCreated:
        m_Lists.OnNamed(packet, " created");
        break;
    case Quaylink::PtRenamed:
        m_Lists.OnNamed(packet, " renamed");
        break;
    case Quaylink::PtDirPrompt:
        m_Questions.OnDirPrompt(packet);
        break;
    case Quaylink::PtFilePrompt:
        m_Questions.OnFilePrompt(packet);
        break;
    case Quaylink::PtFileError:
        m_Questions.OnFileErrorPrompt(packet);
        break;
    case Quaylink::PtDirFileMismatch:
        m_Questions.OnDirFileMismatchPrompt();
        break;
    default:
        // Late replies, keep-alives and engine events are released unread.
        break;
    }
    return true;
}

} // namespace tyrserver
