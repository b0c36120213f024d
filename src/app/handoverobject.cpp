#include "handoverobject.h"

#include "buscallmessages.h"
#include "vxrapplication.h"

#include <QDBusMessage>

namespace app {

CHandOverObject::CHandOverObject(automation::ClientTracker &clients, QObject *parent)
    : QObject(parent), m_clients(clients)
{
}

bool CHandOverObject::Open(const QString &path)
{
    // The second start waits for this answer; a box about the template follows it.
    const BusCallMessages messages(calledFromDBus());
    if (calledFromDBus())
        m_clients.noteCaller(message().service());
    return m_application != nullptr && m_application->OpenHandedOver(path.toStdString());
}

} // namespace app
