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
    // The second start waits for this answer; a box about the template follows it, shown to
    // the user also while a script's call is under way, and never in the script's last result.
    if (!m_clients.admit(*this))
        return false;
    const BusCallMessages messages(calledFromDBus(), BusCallMessages::Whose::User);
    return m_application != nullptr && m_application->OpenHandedOver(path.toStdString());
}

} // namespace app
