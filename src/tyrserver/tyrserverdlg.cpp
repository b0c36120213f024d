#include "tyrserverdlg.h"

#include "bracetext.h"
#include "tyrtexts.h"

#include "platform/quaylink/quaylink.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace tyr {

CTyrServerDlg::CTyrServerDlg(QWidget *parent)
    : QDialog(parent), m_Status(new QLabel(QStringLiteral("Static"), this)), m_Log(new QPlainTextEdit(this)),
      m_FileBar(new QProgressBar(this)), m_TotalBar(new QProgressBar(this)),
      m_Ok(new QPushButton(QStringLiteral("OK"), this)), m_Cancel(new QPushButton(QStringLiteral("Cancel"), this)),
      m_LogFlush(new QTimer(this)),
      m_PacketHandler(std::make_unique<Quaylink::PacketHandler>(this, kBaseMessage)),
      m_FileServer(std::make_unique<Quaylink::FileServer>()),
      m_ChoicePrompter(std::make_unique<ScriptedChoicePrompter>())
{
    setWindowTitle(QString::fromLatin1(texts::kWindowCaption));
    m_Status->setObjectName(QStringLiteral("status"));
    // The status line holds names from the link and the peer: shown as they are.
    m_Status->setTextFormat(Qt::PlainText);
    m_Log->setObjectName(QStringLiteral("log"));
    m_Log->setReadOnly(true);
    // The widget shows the latest lines only; the log text keeps them all.
    m_Log->setMaximumBlockCount(kLogLinesShown);
    m_LogFlush->setSingleShot(true);
    m_LogFlush->setInterval(kLogFlushMs);
    connect(m_LogFlush, &QTimer::timeout, this, &CTyrServerDlg::FlushLog);
    m_FileBar->setObjectName(QStringLiteral("fileProgress"));
    m_TotalBar->setObjectName(QStringLiteral("totalProgress"));
    for (QProgressBar *bar : {m_FileBar, m_TotalBar}) {
        bar->setRange(0, 100);
        bar->setValue(0);
    }
    // The buttons exist for the completed state but stay out of the layout's sight.
    m_Ok->hide();
    m_Cancel->hide();
    connect(m_Ok, &QPushButton::clicked, this, &CTyrServerDlg::accept);
    connect(m_Cancel, &QPushButton::clicked, this, &CTyrServerDlg::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_Status);
    layout->addWidget(m_Log, 1);
    layout->addWidget(new QLabel(QStringLiteral("Current file"), this));
    layout->addWidget(m_FileBar);
    layout->addWidget(new QLabel(QStringLiteral("Total files"), this));
    layout->addWidget(m_TotalBar);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_Ok);
    buttons->addWidget(m_Cancel);
    layout->addLayout(buttons);
    resize(480, 320);

    Quaylink::SetSerialCompression(true);
    Quaylink::SetParallelCompression(true);
}

CTyrServerDlg::~CTyrServerDlg()
{
    // The engine and the link post to the handler: stop them before it goes.
    m_ScriptEngine.reset();
    m_Scripts.clear();
    m_FileServer.reset();
    m_PacketHandler.reset();
}

bool CTyrServerDlg::TryBeginRequest()
{
    if (m_Busy)
        return false;
    m_Busy = true;
    return true;
}

void CTyrServerDlg::SetText(const std::string &text, bool append)
{
    // A transfer of many files logs thousands of lines a second: the widget never gets the
    // whole log again, and appended lines reach it in batches, so the window (and the clients
    // it serves) keeps up.
    QString shown = QString::fromStdString(text);
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (append) {
        m_LogText += "\r\n" + text;
        m_PendingLines.push_back(shown);
        if (m_PendingLines.size() > kLogLinesShown)
            m_PendingLines.pop_front();
        if (!m_LogFlush->isActive())
            m_LogFlush->start();
        return;
    }
    m_LogText = text;
    m_PendingLines.clear();
    m_Log->setPlainText(shown);
    m_Log->verticalScrollBar()->setValue(m_Log->verticalScrollBar()->maximum());
}

void CTyrServerDlg::FlushLog()
{
    if (m_PendingLines.isEmpty())
        return;
    m_Log->appendPlainText(m_PendingLines.join(QLatin1Char('\n')));
    m_PendingLines.clear();
    m_Log->verticalScrollBar()->setValue(m_Log->verticalScrollBar()->maximum());
}

void CTyrServerDlg::SetStatus(const std::string &text)
{
    m_Status->setText(QString::fromStdString(text));
}

std::string CTyrServerDlg::StatusText() const
{
    return m_Status->text().toStdString();
}

int CTyrServerDlg::FileProgress() const
{
    return m_FileBar->value();
}

int CTyrServerDlg::TotalProgress() const
{
    return m_TotalBar->value();
}

void CTyrServerDlg::ShowTransferCompleted()
{
    m_Ok->setEnabled(true);
    m_Ok->setFocus();
    m_Cancel->setEnabled(false);
    SetText(texts::kTransferCompleted, true);
}

Quaylink::Packet CTyrServerDlg::WaitForReply(uint16_t type, uint32_t sequence, int timeoutMs)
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

Quaylink::Packet CTyrServerDlg::Request(Quaylink::Packet &request, int timeoutMs)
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

std::string CTyrServerDlg::NoReplyRecord(const std::string &timeoutRecord) const
{
    if (!m_NoReplyLinkDown)
        return timeoutRecord;
    // The record's heading stays, so that clients read it as before; its text says why.
    const size_t heading = timeoutRecord.find('}');
    return timeoutRecord.substr(0, heading + 1) + ",{" + texts::kNotConnected + "}";
}

bool CTyrServerDlg::event(QEvent *e)
{
    int type = static_cast<int>(e->type());
    if (type < kBaseMessage || type > kBaseMessage + Quaylink::PtScriptListCompleted)
        return QDialog::event(e);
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

void CTyrServerDlg::closeEvent(QCloseEvent *e)
{
    if (m_ObjectAttached) {
        hide();
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void CTyrServerDlg::accept()
{
    if (m_ObjectAttached)
        hide();
    else
        QDialog::accept();
}

void CTyrServerDlg::reject()
{
    if (m_ObjectAttached)
        hide();
    else
        QDialog::reject();
}

} // namespace tyr
