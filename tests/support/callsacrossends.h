#pragma once

// Calls back to back, each from a client of its own that leaves the bus after its answer, as
// a shell script's gdbus calls do: each leaving client may end the server its call started,
// so the next call meets a server that is ending, or starts a new one.
//
// @code
//   const std::vector<std::string> failures = CallsAcrossEnds(bus.address(), service, "/Tyr",
//                                                             "com.vexmoor.TyrServer.Tyr", "GetProgress", 12);
//   EXPECT_EQ(failures, std::vector<std::string>{});
// @endcode

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

#include <string>
#include <vector>

namespace vexhaul::test {

/// Makes @p count calls of @p member (no arguments); the error of each call that got no
/// answer ("<n>: <error name>: <message>").
inline std::vector<std::string> CallsAcrossEnds(const QString &address, const QString &service, const QString &path,
                                                const QString &interface, const QString &member, int count)
{
    std::vector<std::string> failures;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("short-client-%1").arg(i);
        QDBusMessage reply;
        {
            QDBusConnection client = QDBusConnection::connectToBus(address, name);
            reply = client.call(QDBusMessage::createMethodCall(service, path, interface, member), QDBus::Block,
                                60000);
        }
        QDBusConnection::disconnectFromBus(name);
        if (reply.type() != QDBusMessage::ReplyMessage)
            failures.push_back(std::to_string(i) + ": " + reply.errorName().toStdString() + ": " +
                               reply.errorMessage().toStdString());
    }
    return failures;
}

} // namespace vexhaul::test
