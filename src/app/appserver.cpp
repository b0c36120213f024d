#include "appserver.h"

#include "appregistration.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QEventLoop>
#include <QTimer>

CAppServer::CAppServer(QObject *parent) : QObject(parent) {}

CAppServer::~CAppServer()
{
    RevokeAll();
}

void CAppServer::ConnectTemplate(OpenDocumentFunction openDocument)
{
    m_openDocument = std::move(openDocument);
}

bool CAppServer::RegisterAll()
{
    if (m_registered)
        return true;
    const automation::ServerClass &c = appreg::ApplicationClass();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    if (!bus.registerObject(QString::fromLatin1(c.objectPath), this, QDBusConnection::ExportAllSlots))
        return false;
    if (!bus.registerService(QString::fromLatin1(c.busName))) {
        bus.unregisterObject(QString::fromLatin1(c.objectPath));
        return false;
    }
    m_registered = true;
    return true;
}

void CAppServer::RevokeAll()
{
    if (!m_registered)
        return;
    const automation::ServerClass &c = appreg::ApplicationClass();
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(QString::fromLatin1(c.busName));
    bus.unregisterObject(QString::fromLatin1(c.objectPath));
    m_registered = false;
}

QString CAppServer::OpenDocument(const QString &filename)
{
    if (calledFromDBus())
        m_clients.noteCaller(message().service());
    if (!m_openDocument)
        return QString();
    return QString::fromStdString(m_openDocument(filename.toStdString()));
}

bool HandToRunningInstance(const std::string &path, int timeoutMs)
{
    const automation::ServerClass &c = appreg::ApplicationClass();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // Only a program that is already running takes the file; the bus must not start one.
    QDBusConnectionInterface *names = bus.interface();
    if (!names || !names->isServiceRegistered(QString::fromLatin1(c.busName)).value())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(c.busName), QString::fromLatin1(c.objectPath),
                                                       QString::fromLatin1(c.interfaceName),
                                                       QStringLiteral("OpenDocument"));
    call << QString::fromStdString(path);
    call.setAutoStartService(false);
    QDBusPendingCallWatcher watcher(bus.asyncCall(call, timeoutMs));
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!watcher.isFinished())
        loop.exec();
    return watcher.isFinished() && !watcher.isError();
}
