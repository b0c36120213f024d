/*
 * Answers the standard property and introspection calls of an exported object through two adaptors
 * that AnswerStandardInterfaces attaches to it. Each call first passes ClientTracker::admit, which
 * notes the caller or refuses it. Property calls then check the interface name, and Get and Set
 * look up the property in the holder's meta-object. Reads are offered to the read gate and made at
 * once if it declines; writes never go through the gate. Errors go out through the object's own
 * QDBusContext, after which QtDBus ignores what the slot returns, so the empty return values reach
 * no one.
 */
#include "automation.h"
#include "standardinterfaces_p.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QMetaProperty>

// QtDBus's own generator of an interface description from a meta-object (the one its built-in
// introspection and qdbuscpp2xml use); exported by the library without a public declaration.
QString qDBusGenerateMetaObjectXml(QString interface, const QMetaObject *mo, const QMetaObject *base,
                                   int flags);

namespace automation {

namespace {

/// What an object exports of its own interface: every slot and property.
constexpr int kExportFlags = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties;

// Introspect appends this text unchanged, and nothing derives it from the adaptors' slots: a
// changed signature of Get, Set, GetAll or Introspect must be changed here as well.
constexpr const char *kStandardInterfaces = R"(  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get">
      <arg name="interface_name" type="s" direction="in"/>
      <arg name="property_name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Set">
      <arg name="interface_name" type="s" direction="in"/>
      <arg name="property_name" type="s" direction="in"/>
      <arg name="value" type="v" direction="in"/>
    </method>
    <method name="GetAll">
      <arg name="interface_name" type="s" direction="in"/>
      <arg name="values" type="a{sv}" direction="out"/>
      <annotation name="org.qtproject.QtDBus.QtTypeName.Out0" value="QVariantMap"/>
    </method>
  </interface>
  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect">
      <arg name="xml_data" type="s" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.DBus.Peer">
    <method name="Ping"/>
    <method name="GetMachineId">
      <arg name="machine_uuid" type="s" direction="out"/>
    </method>
  </interface>
)";

/// The D-Bus signature of @p value as it arrived in a variant.
QByteArray signatureOf(const QVariant &value)
{
    // QtDBus leaves a value it has no plain Qt type for, such as a structure, undecoded in a
    // QDBusArgument, so the signature comes from the argument itself. Other values are already
    // decoded and give it by their type: an int gives "i", a QString "s".
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        return qvariant_cast<QDBusArgument>(value).currentSignature().toLatin1();
    const char *signature = QDBusMetaType::typeToSignature(value.metaType());
    return signature ? QByteArray(signature) : QByteArray();
}

} // namespace

QString InterfaceDescription(const QMetaObject &metaObject, const QString &interfaceName)
{
    // QObject as the base keeps its own members, such as objectName and deleteLater, out of the
    // description.
    return qDBusGenerateMetaObjectXml(interfaceName, &metaObject, &QObject::staticMetaObject, kExportFlags);
}

void AnswerStandardInterfaces(QObject *object, const QDBusContext &context, ClientTracker &clients,
                              const QString &interfaceName, QObject *interfaceObject, ReadGate readGate)
{
    // The interface may be carried by an adaptor rather than by the object itself; its properties
    // and description then come from that adaptor.
    QObject *holder = interfaceObject ? interfaceObject : object;
    // The object owns both adaptors as their parent. They keep references to the context and the
    // tracker, so both must outlive them.
    new PropertiesAdaptor(object, holder, context, clients, interfaceName, std::move(readGate));
    new IntrospectableAdaptor(object, holder, context, clients, interfaceName);
}

PropertiesAdaptor::PropertiesAdaptor(QObject *object, QObject *holder, const QDBusContext &context,
                                     ClientTracker &clients, const QString &interfaceName, ReadGate readGate)
    : QDBusAbstractAdaptor(object), m_object(holder), m_context(context), m_clients(clients),
      m_interface(interfaceName), m_readGate(std::move(readGate))
{
}

bool PropertiesAdaptor::takenForLater(std::function<QVariantList()> answer)
{
    // The gate gets the message itself because the context is valid only while the call runs.
    // Without a gate, or when it declines, the caller reads at once.
    if (!m_readGate || !m_readGate(m_context.message(), std::move(answer)))
        return false;
    // Stops QtDBus from replying with the slot's return value; whoever took the answer now owes
    // the client the reply.
    m_context.setDelayedReply(true);
    return true;
}

bool PropertiesAdaptor::begin(const QString &interfaceName)
{
    // Admission comes before every other check, so a server that is ending refuses the call with
    // its own error instead of reporting an unknown interface or property.
    if (!m_clients.admit(m_context))
        return false;
    // The D-Bus specification lets a caller leave the interface name empty.
    if (interfaceName.isEmpty() || interfaceName == m_interface)
        return true;
    m_context.sendErrorReply(QDBusError::UnknownInterface,
                             QStringLiteral("Interface %1 was not found in object %2")
                                 .arg(interfaceName, m_context.message().path()));
    return false;
}

int PropertiesAdaptor::propertyIndex(const QString &name)
{
    const QMetaObject *meta = m_object->metaObject();
    const int index = meta->indexOfProperty(name.toUtf8().constData());
    // Inherited properties have the lowest indexes, so one comparison turns down both a missing
    // name (-1) and QObject's own: objectName has index 0, below the count of 1.
    if (index >= QObject::staticMetaObject.propertyCount())
        return index;
    m_context.sendErrorReply(QDBusError::UnknownProperty,
                             QStringLiteral("Property %1.%2 was not found in object %3")
                                 .arg(m_interface, name, m_context.message().path()));
    return -1;
}

QDBusVariant PropertiesAdaptor::Get(const QString &interfaceName, const QString &propertyName)
{
    if (!begin(interfaceName))
        return {};
    const int index = propertyIndex(propertyName);
    if (index < 0)
        return {};
    // The closure captures the object and the property, not the adaptor, and reads the value only
    // when it runs. The object must still exist then.
    QObject *const object = m_object;
    const QMetaProperty property = object->metaObject()->property(index);
    if (takenForLater([object, property] {
            return QVariantList{QVariant::fromValue(QDBusVariant(property.read(object)))};
        }))
        return {};
    // The QDBusVariant wrapper, here as in the delayed answer, gives the reply the signature "v"
    // that Get declares.
    return QDBusVariant(property.read(object));
}

void PropertiesAdaptor::Set(const QString &interfaceName, const QString &propertyName,
                            const QDBusVariant &value)
{
    if (!begin(interfaceName))
        return;
    const int index = propertyIndex(propertyName);
    if (index < 0)
        return;
    // Set is not offered to the gate: the write is made during the call, so its failure can still
    // be reported to the caller.
    QMetaProperty property = m_object->metaObject()->property(index);
    if (!property.isWritable()) {
        m_context.sendErrorReply(
            QDBusError::PropertyReadOnly,
            QStringLiteral("Property %1.%2 is read-only").arg(m_interface, propertyName));
        return;
    }
    // A value of another D-Bus type is refused, not converted: "1" is no number, 3 no text.
    const char *wanted = QDBusMetaType::typeToSignature(property.metaType());
    // For an int property the wanted signature is "i"; a client sending the text "1" gives "s" and
    // is refused before QMetaProperty::write could convert it. A property type unknown to QtDBus
    // has no signature and takes no value.
    const QByteArray given = signatureOf(value.variant());
    if (wanted == nullptr || given != wanted) {
        m_context.sendErrorReply(QDBusError::InvalidArgs,
                                 QStringLiteral("Property %1.%2 takes type \"%3\", not \"%4\"")
                                     .arg(m_interface, propertyName,
                                          QString::fromLatin1(wanted ? wanted : ""),
                                          QString::fromLatin1(given)));
        return;
    }
    if (!property.write(m_object, value.variant()))
        m_context.sendErrorReply(QDBusError::InternalError,
                                 QStringLiteral("Property %1 was not written").arg(propertyName));
}

QVariantMap PropertiesAdaptor::GetAll(const QString &interfaceName)
{
    if (!begin(interfaceName))
        return {};
    QObject *const object = m_object;
    // One closure serves both the immediate and the delayed answer, so both hold the same set of
    // properties.
    const auto readAll = [object] {
        QVariantMap values;
        const QMetaObject *meta = object->metaObject();
        // Starts behind QObject's properties, matching what propertyIndex accepts.
        for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            // A value without a D-Bus signature cannot be marshalled and would spoil the whole
            // reply, so that property is left out.
            if (property.isReadable() && QDBusMetaType::typeToSignature(property.metaType()) != nullptr)
                values.insert(QString::fromLatin1(property.name()), property.read(object));
        }
        return values;
    };
    if (takenForLater([readAll] { return QVariantList{readAll()}; }))
        return {};
    return readAll();
}

IntrospectableAdaptor::IntrospectableAdaptor(QObject *object, QObject *holder, const QDBusContext &context,
                                             ClientTracker &clients, const QString &interfaceName)
    : QDBusAbstractAdaptor(object), m_object(holder), m_context(context), m_clients(clients),
      m_interface(interfaceName)
{
}

QString IntrospectableAdaptor::Introspect()
{
    if (!m_clients.admit(m_context))
        return {};
    // Built anew for each call from the holder's meta-object and never offered to a read gate,
    // since it reads no property values.
    return QStringLiteral("<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
                          "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n") +
           InterfaceDescription(*m_object->metaObject(), m_interface) + QLatin1String(kStandardInterfaces) +
           QStringLiteral("</node>\n");
}

} // namespace automation
