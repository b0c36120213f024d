#include "appserver.h"

#include "appregistration.h"
#include "buscallmessages.h"
#include "documentobject.h"
#include "vxrapplication.h"

#include "browser/vexroamdoc.h"
#include "common/messages.h"
#include "common/displaytext.h"
#include "platform/ui/ui.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QEventLoop>
#include <QTimer>


using browser::CVexRoamDoc;

namespace app {

using Status = CVxrApplication::Status;

namespace {

constexpr int kBusWatchMs = 1000;

} // namespace

CAppServer::CAppServer(QObject *parent) : QObject(parent)
{
    automation::AnswerStandardInterfaces(this, *this, m_clients,
                                         QString::fromLatin1(ApplicationClass().interfaceName));
}

CAppServer::~CAppServer()
{
    RevokeAll();
}

bool CAppServer::RegisterAll()
{
    if (m_registered)
        return true;
    const automation::ServerClass &c = ApplicationClass();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // A program that does not own the name still belongs to the session: it ends with the bus
    // as the owner does.
    watchBus();
    if (!bus.registerObject(QString::fromLatin1(c.objectPath), this,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties |
                                QDBusConnection::ExportAdaptors))
        return false;
    bus.registerObject(QString::fromLatin1(kHandOverPath), &m_handOver, QDBusConnection::ExportAllSlots);
    if (!bus.registerService(QString::fromLatin1(c.busName))) {
        bus.unregisterObject(QString::fromLatin1(kHandOverPath));
        bus.unregisterObject(QString::fromLatin1(c.objectPath));
        return false;
    }
    m_registered = true;
    return true;
}

void CAppServer::watchBus()
{
    if (!m_busWatch) {
        m_busWatch = new QTimer(this);
        m_busWatch->setInterval(kBusWatchMs);
        connect(m_busWatch, &QTimer::timeout, this, [this] {
            if (QDBusConnection::sessionBus().isConnected())
                return;
            m_busWatch->stop();
            emit busLost();
        });
    }
    m_busWatch->start();
}

void CAppServer::RevokeAll()
{
    if (!m_registered)
        return;
    const automation::ServerClass &c = ApplicationClass();
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(QString::fromLatin1(c.busName));
    bus.unregisterObject(QString::fromLatin1(kHandOverPath));
    bus.unregisterObject(QString::fromLatin1(c.objectPath));
    m_registered = false;
    if (m_busWatch)
        m_busWatch->stop();
}

bool CAppServer::begin()
{
    if (calledFromDBus())
        m_clients.noteCaller(message().service());
    if (m_application != nullptr)
        return true;
    fail();
    return false;
}

void CAppServer::fail()
{
    if (calledFromDBus())
        sendErrorReply(QString::fromLatin1(kFailedError), QStringLiteral("E_FAIL"));
}

QString CAppServer::DocumentPath(CVexRoamDoc *document)
{
    if (document == nullptr)
        return QString();
    if (auto *existing = document->findChild<CDocumentObject *>(QString(), Qt::FindDirectChildrenOnly))
        return existing->Path();
    auto *object = new CDocumentObject(document, m_clients, [this](CVexRoamDoc *doc, int mode) {
        if (m_application)
            m_application->ShowDocument(doc, mode);
    });
    if (!object->Register()) {
        delete object;
        return QString();
    }
    return object->Path();
}

QDBusObjectPath CAppServer::documentReply(bool ok, CVexRoamDoc *document)
{
    const QString path = ok ? DocumentPath(document) : QString();
    if (path.isEmpty()) {
        fail();
        return QDBusObjectPath(QStringLiteral("/"));
    }
    return QDBusObjectPath(path);
}

QDBusObjectPath CAppServer::ActiveDocument()
{
    if (!begin())
        return QDBusObjectPath(QStringLiteral("/"));
    CVexRoamDoc *document = nullptr;
    const bool ok = m_application->ActiveDocument(document) == Status::Ok;
    return documentReply(ok, document);
}

QDBusObjectPath CAppServer::NewDocument(QString &ids)
{
    const BusCallMessages messages(calledFromDBus());
    if (!begin())
        return QDBusObjectPath(QStringLiteral("/"));
    CVexRoamDoc *document = nullptr;
    std::string id;
    const bool ok = m_application->NewDocument(id, document) == Status::Ok;
    ids = QString::fromStdString(id);
    return documentReply(ok, document);
}

QDBusObjectPath CAppServer::OpenDocument(const QString &filename, QString &ids)
{
    const BusCallMessages messages(calledFromDBus());
    if (!begin())
        return QDBusObjectPath(QStringLiteral("/"));
    CVexRoamDoc *document = nullptr;
    std::string id;
    const bool ok = m_application->OpenDocument(filename.toStdString(), id, document) == Status::Ok;
    ids = QString::fromStdString(id);
    return documentReply(ok, document);
}

QDBusObjectPath CAppServer::Document(const QString &ids)
{
    if (!begin())
        return QDBusObjectPath(QStringLiteral("/"));
    CVexRoamDoc *document = nullptr;
    const bool ok = m_application->Document(ids.toStdString(), document) == Status::Ok;
    return documentReply(ok, document);
}

void CAppServer::Show(int mode)
{
    if (begin())
        m_application->Show(mode);
}

void CAppServer::setClientInfo(const QString &name, const QString &other)
{
    if (begin())
        m_application->setClientInfo(name.toStdString(), other.toStdString());
}

QString CAppServer::ConverFile(const QString &filename, const QString &reportType)
{
    const BusCallMessages messages(calledFromDBus());
    if (!begin())
        return {};
    const CVxrApplication::ConvertReply reply =
        m_application->Convert({filename.toStdString(), reportType.toStdString(), std::nullopt, false});
    if (reply.status != Status::Ok)
        fail();
    return QString::fromStdString(reply.resultName);
}

QString CAppServer::ConverFile2(const QString &filename, const QString &reportType, const QString &funcList)
{
    const BusCallMessages messages(calledFromDBus());
    if (!begin())
        return {};
    const CVxrApplication::ConvertReply reply = m_application->Convert(
        {filename.toStdString(), reportType.toStdString(), funcList.toStdString(), false});
    if (reply.status != Status::Ok)
        fail();
    return QString::fromStdString(reply.resultName);
}

QString CAppServer::ConverFile3(const QString &filename, const QString &reportType, const QString &funcList,
                                int showDialog)
{
    const BusCallMessages messages(calledFromDBus());
    if (!begin())
        return {};
    const CVxrApplication::ConvertReply reply = m_application->Convert(
        {filename.toStdString(), reportType.toStdString(), funcList.toStdString(), showDialog != 0});
    if (reply.status != Status::Ok)
        fail();
    return QString::fromStdString(reply.resultName);
}

QString CAppServer::LastResult()
{
    return begin() ? QString::fromStdString(m_application->LastResult()) : QString();
}

int CAppServer::Embrace()
{
    return begin() ? m_application->GetEmbrace() : 0;
}

void CAppServer::SetEmbrace(int value)
{
    if (begin())
        m_application->PutEmbrace(value);
}

int CAppServer::OptionKalder()
{
    return begin() ? m_application->GetOptionKalder() : 0;
}

void CAppServer::SetOptionKalder(int value)
{
    if (begin())
        m_application->PutOptionKalder(value);
}

QString CAppServer::Decimals()
{
    return begin() ? QString::fromStdString(m_application->GetDecimals()) : QString();
}

void CAppServer::SetDecimals(const QString &value)
{
    if (begin())
        m_application->PutDecimals(value.toStdString());
}

QString CAppServer::Separator()
{
    return begin() ? QString::fromStdString(m_application->GetSeparator()) : QString();
}

void CAppServer::SetSeparator(const QString &value)
{
    if (begin())
        m_application->PutSeparator(value.toStdString());
}

bool HandToRunningInstance(const std::string &path, int timeoutMs)
{
    const automation::ServerClass &c = ApplicationClass();
    // Bus texts are UTF-8: a name of other bytes would reach the running program changed, so
    // this program opens it itself.
    const QString name = QString::fromStdString(path);
    if (name.toStdString() != path)
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // Only a program that is already running takes the file; the bus must not start one.
    QDBusConnectionInterface *names = bus.interface();
    if (!names || !names->isServiceRegistered(QString::fromLatin1(c.busName)).value())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(c.busName), QString::fromLatin1(kHandOverPath),
                                                       QString::fromLatin1(kHandOverInterface), QStringLiteral("Open"));
    call << name;
    call.setAutoStartService(false);
    // The bus's own time-out is far longer: the request stays valid at the program after this
    // start has stopped waiting for its answer.
    constexpr int kRequestLifeMs = 24 * 60 * 60 * 1000;
    QDBusPendingCallWatcher watcher(bus.asyncCall(call, kRequestLifeMs));
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!watcher.isFinished())
        loop.exec();
    if (!watcher.isFinished()) {
        // The program is in a long call (a script's conversion): it reads the request once that
        // ends. Opening the template here as well would open it twice.
        ui::prompter().show({"VexHaul is busy with another task. The connection template " +
                                 common::DisplayText(path) + " is opened as soon as it is free.",
                             common::kAppTitle, ui::Icon::Information, ui::Buttons::Ok});
        return true;
    }
    const QDBusMessage reply = watcher.reply();
    // A program that ended meanwhile took nothing; one that could not open the template has
    // taken it all the same and says why.
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace app
