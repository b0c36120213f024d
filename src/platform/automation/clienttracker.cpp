#include "automation.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QTimer>

namespace automation {

ClientTracker::ClientTracker(QObject *parent)
    : QObject(parent), m_watcher(new QDBusServiceWatcher(this))
{
    m_watcher->setConnection(QDBusConnection::sessionBus());
    m_watcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, &ClientTracker::onUnregistered);
}

ClientTracker::~ClientTracker() = default;

void ClientTracker::noteCaller(const QString &uniqueName)
{
    if (uniqueName.isEmpty())
        return;
    if (!m_clients.contains(uniqueName)) {
        m_clients.insert(uniqueName);
        m_watcher->addWatchedService(uniqueName);
        m_mostRecent = uniqueName;
        emit clientAdded();
        // A client that left before the watch was in place would never be reported: the bus
        // answers this question after it has taken the watch, so a client still here now is
        // reported when it goes. The answer is awaited in the event loop, so the call that
        // brought the client is answered without a round trip to the bus first.
        QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
        if (!bus)
            return;
        auto *pending =
            new QDBusPendingCallWatcher(bus->asyncCall(QStringLiteral("NameHasOwner"), uniqueName), this);
        connect(pending, &QDBusPendingCallWatcher::finished, this,
                [this, uniqueName](QDBusPendingCallWatcher *call) {
                    const QDBusPendingReply<bool> present = *call;
                    call->deleteLater();
                    if (!present.isValid() || !present.value())
                        onUnregistered(uniqueName);
                });
    }
}

bool ClientTracker::admit(const QDBusContext &context)
{
    if (!context.calledFromDBus())
        return true;
    if (m_phase == Phase::Ending) {
        // The first call that reaches an ending server decides: the client's next call goes to
        // whoever owns the name, so either this server owns it again or the call is refused.
        const bool stays = m_mayStay && QDBusConnection::sessionBus().registerService(m_busName);
        m_phase = stays ? Phase::Serving : Phase::Refusing;
    }
    if (m_phase == Phase::Refusing) {
        context.sendErrorReply(m_endingError,
                               QStringLiteral("The server is ending; call again to reach the one that "
                                              "serves %1 now.")
                                   .arg(m_busName));
        return false;
    }
    noteCaller(context.message().service());
    return true;
}

void ClientTracker::expectClientWithin(int graceMs)
{
    QTimer::singleShot(graceMs, this, [this] {
        if (m_clients.isEmpty())
            emit lastClientGone();
    });
}

void ClientTracker::onUnregistered(const QString &uniqueName)
{
    if (!m_clients.remove(uniqueName))
        return;
    m_watcher->removeWatchedService(uniqueName);
    if (m_mostRecent == uniqueName)
        m_mostRecent.clear();
    if (m_clients.isEmpty())
        emit lastClientGone();
}

} // namespace automation
