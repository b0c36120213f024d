// The transfer engine's connection: connect, the connect result, the end of the link.
#include "transferengine.h"

#include "tyrserver/bracetext.h"
#include "tyrserver/tyrtexts.h"

#include "platform/quaylink/quaylink.h"
#include "platform/ui/ui.h"

#include <QSysInfo>

namespace tyrserver {

namespace {

constexpr int kInstrumentModel = 423;

void showError(const std::string &text)
{
    ui::prompter().show({text, "TyrServer", ui::Icon::Error, ui::Buttons::Ok});
}

} // namespace

std::string TransferEngine::SetConnection(int type, const std::string &text)
{
    m_ConnectionType = type;
    m_ConnectionString = text;
    // A list still running on the link being replaced (its end not yet seen, a question of it
    // open) ends now: it must not go on over the new link, nor a new list inherit its state.
    if (IsTransferRunning())
        StopEngine();
    // A connect result left over from an attempt that timed out must not answer this one.
    while (!m_PacketHandler->WaitForPacket(Quaylink::PtConnectResult, 0).IsNull()) {
    }
    m_FileServer->Connect(m_PacketHandler.get(), type, text, false);

    std::string result;
    if (type == CtLocal) {
        m_LocalDriveLetters = Upper(text.empty() ? std::string("cdefghijklmnopqrstuvwxyz") : text);
        result = Format("{OK},{%d,%s}", type, text.c_str());
    } else {
        Quaylink::Packet packet = WaitForReply(Quaylink::PtConnectResult, 0, m_ConnectTimeoutMs);
        if (packet.IsNull()) {
            result = "{error},{Timeout in SetConnection()}";
        } else {
            int code = OnConnectResult(packet);
            if (code == -1)
                result = "{error},{Caught exception in OnConnectResult()}";
            else if (code != 0)
                result = "{error},{" + ErrorCodeText(code) + "}";
            else
                result = Format("{OK},{%d,%s}", type, text.c_str());
        }
    }
    SetText(result, false);
    return result;
}

int TransferEngine::OnConnectResult(Quaylink::Packet &packet)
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
        SetText(text, true);
        showError(text);
        ClearBusy();
        return -1;
    }

    const int code = static_cast<int32_t>(error);
    SetText(Format("Connection  type: %d, Error: %d", link.LinkType(), code), true);
    if (code != 0) {
        std::string text = Format(texts::kErrorConnecting, code);
        showError(text);
        SetStatus(text + "\r\n" + texts::kInstrumentDisconnected);
        SetText(text, true);
        return code;
    }

    std::string logLine;
    std::string status;
    const char *measDir = m_LocalMeasDir.c_str();
    switch (link.LinkType()) {
    case CtNamedPipe:
        logLine = Format(texts::kNamedPipeLog, pipeName.c_str());
        status = Format(texts::kNamedPipeStatus, kInstrumentModel, QSysInfo::machineHostName().toStdString().c_str(),
                        pipeName.c_str(), measDir);
        break;
    case CtSocket:
        logLine = "TCP/IP";
        status = Format(texts::kSocketStatus, kInstrumentModel, (link.ipv4 >> 24) & 0xff, (link.ipv4 >> 16) & 0xff,
                        (link.ipv4 >> 8) & 0xff, link.ipv4 & 0xff, link.port, measDir);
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
    SetStatus(status);
    SetText(logLine, true);
    return 0;
}

void TransferEngine::OnConnectionDropped(Quaylink::Packet &packet)
{
    uint32_t error = 0;
    packet >> error;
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
    SetText(line, true);
    // Reported once a new link is up, this is the end of the link it replaced: the new link's
    // transfer and busy flag are not this link's.
    if (m_FileServer->IsConnected())
        return;
    // A list still running on the lost link (one waiting for an answer, say) ends now, so the
    // next transfer can start; its end keeps this status line.
    m_TransferInterrupted = true;
    if (IsTransferRunning())
        StopEngine();
    ClearBusy();
}

void TransferEngine::Disconnect()
{
    SetText("Disconnect", true);
    m_FileServer->Disconnect();
}

std::string TransferEngine::ConnectionString() const
{
    return m_FileServer->ConnectionString();
}

} // namespace tyrserver
