/*
 * Puts one document on the session bus, under "/Documents/" and its id, once Register is called.
 * Id, Application and Show first ask admitted; a refused call gets an empty value or does nothing.
 */
#include "documentobject.h"

#include "appregistration.h"

#include "browser/vexroamdoc.h"

#include <QDBusConnection>
#include <QDBusMessage>

using browser::CVexRoamDoc;

namespace app {

// The document is the QObject parent, so this object goes with it at the latest. The path is kept
// as a string, so the destructor needs nothing from the document.
CDocumentObject::CDocumentObject(CVexRoamDoc *document, automation::ClientTracker &clients, ShowFunction show)
    : QObject(document), m_document(document), m_clients(clients), m_show(std::move(show)),
      m_path(QStringLiteral("/Documents/%1").arg(document->GetId()))
{
    setObjectName(QStringLiteral("documentObject"));
    automation::AnswerStandardInterfaces(this, *this, m_clients, QString::fromLatin1(kDocumentInterface));
}

CDocumentObject::~CDocumentObject()
{
    if (m_registered)
        QDBusConnection::sessionBus().unregisterObject(m_path);
}

bool CDocumentObject::Register()
{
    // A failed try leaves m_registered false, so a later call tries again; after a success further
    // calls change nothing.
    if (!m_registered)
        m_registered = QDBusConnection::sessionBus().registerObject(m_path, this,
                                                                    QDBusConnection::ExportAllSlots |
                                                                        QDBusConnection::ExportAllProperties |
                                                                        QDBusConnection::ExportAdaptors);
    return m_registered;
}

bool CDocumentObject::admitted()
{
    return m_clients.admit(*this);
}

QString CDocumentObject::Id()
{
    if (!admitted())
        return {};
    return QString::number(m_document->GetId());
}

QDBusObjectPath CDocumentObject::Application()
{
    if (!admitted())
        return {};
    return QDBusObjectPath(QString::fromLatin1(ApplicationClass().objectPath));
}

void CDocumentObject::Show(int mode)
{
    if (!admitted())
        return;
    if (m_show)
        m_show(m_document, mode);
}

} // namespace app
