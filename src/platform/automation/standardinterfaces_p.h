#pragma once

// The two standard interfaces of an exported object, answered by adaptors instead of QtDBus's
// built-in handlers, which neither tell who called nor check the type of a property write.
// Made only through automation::AnswerStandardInterfaces.

#include "automation.h"

#include <QDBusAbstractAdaptor>
#include <QDBusContext>
#include <QDBusVariant>
#include <QString>
#include <QVariantMap>

namespace automation {

/// org.freedesktop.DBus.Properties of the parent object's interface.
class PropertiesAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.DBus.Properties")
public:
    /// Answers for @p object; the properties are those of @p holder (the object itself or
    /// the adaptor that carries its interface).
    PropertiesAdaptor(QObject *object, QObject *holder, const QDBusContext &context, ClientTracker &clients,
                      const QString &interfaceName, ReadGate readGate);

public slots:
    QDBusVariant Get(const QString &interfaceName, const QString &propertyName);
    void Set(const QString &interfaceName, const QString &propertyName, const QDBusVariant &value);
    QVariantMap GetAll(const QString &interfaceName);

private:
    /// Counts the caller; false (after an UnknownInterface error) when @p interfaceName is
    /// neither empty nor the object's interface.
    bool begin(const QString &interfaceName);
    /// The index of the exported property @p name of the object; -1 (after an UnknownProperty
    /// error) when there is none.
    int propertyIndex(const QString &name);
    /// True when the read gate has taken the current read to answer with @p answer later.
    bool takenForLater(std::function<QVariantList()> answer);

    /// The object whose properties make the interface.
    QObject *m_object;
    /// The object's own context: QtDBus gives the calling message to the object behind an
    /// adaptor, not to the adaptor.
    const QDBusContext &m_context;
    ClientTracker &m_clients;
    QString m_interface;
    ReadGate m_readGate;
};

/// org.freedesktop.DBus.Introspectable of the parent object.
class IntrospectableAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.DBus.Introspectable")
public:
    /// Answers for @p object with the description of @p holder's interface.
    IntrospectableAdaptor(QObject *object, QObject *holder, const QDBusContext &context, ClientTracker &clients,
                          const QString &interfaceName);

public slots:
    QString Introspect();

private:
    /// The object whose meta-object describes the interface.
    QObject *m_object;
    /// The object's own context: QtDBus gives the calling message to the object behind an
    /// adaptor, not to the adaptor.
    const QDBusContext &m_context;
    ClientTracker &m_clients;
    QString m_interface;
};

} // namespace automation
