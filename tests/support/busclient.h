#pragma once

// A client connection of a test's own on a private bus, calling one service by its bus name,
// and a bounded wait for a condition that another process brings about.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QThread>
#include <QVariant>

#include <functional>
#include <memory>

namespace vexhaul::test {

/// Polls @p done every 20 ms for at most @p ms; true once it holds.
inline bool WaitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > ms)
            return false;
        QThread::msleep(20);
    }
    return true;
}

class BusClient {
public:
    BusClient(const QString &address, const QString &name, const QString &service)
        : m_name(name), m_service(service)
    {
        m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, name));
    }
    ~BusClient()
    {
        m_bus.reset();
        QDBusConnection::disconnectFromBus(m_name);
    }
    BusClient(const BusClient &) = delete;
    BusClient &operator=(const BusClient &) = delete;

    QDBusMessage call(const QString &path, const QString &interface, const QString &member,
                      const QList<QVariant> &args = {}, int timeoutMs = 60000)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(m_service, path, interface, member);
        message.setArguments(args);
        return m_bus->call(message, QDBus::Block, timeoutMs);
    }
    QString owner() { return m_bus->interface()->serviceOwner(m_service).value(); }
    bool running() { return m_bus->interface()->isServiceRegistered(m_service).value(); }
    /// The process id of the service's owner (0 when it has none).
    uint pid() { return m_bus->interface()->servicePid(m_service).value(); }

private:
    QString m_name;
    QString m_service;
    std::unique_ptr<QDBusConnection> m_bus;
};

} // namespace vexhaul::test
