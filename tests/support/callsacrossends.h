#pragma once

// Calls back to back, each from a client of its own that leaves the bus after its answer, as
// a shell script's gdbus calls do: each leaving client may end the server its call started,
// so the next call meets a server that is ending, or starts a new one. A server that is ending
// may refuse a call with "<service>.Error.Ending"; the client then repeats it, as a client is
// told to.
//
// @code
//   const std::vector<std::string> failures = CallsAcrossEnds(bus.address(), service, "/Tyr",
//                                                             "com.vexmoor.TyrServer.Tyr", "GetProgress",
//                                                             12);
//   EXPECT_EQ(failures, std::vector<std::string>{});
// @endcode

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QString>

#include <cstdio>
#include <string>
#include <vector>

namespace vexhaul::test {

/// Makes @p call on @p client and repeats it while the server refuses it because it is ending
/// (a few times at most); the last answer.
inline QDBusMessage CallRepeatingRefusals(QDBusConnection &client, const QString &service,
                                          const QDBusMessage &call)
{
    constexpr int kTries = 5;
    QDBusMessage reply;
    for (int i = 0; i < kTries; ++i) {
        reply = client.call(call, QDBus::Block, 60000);
        if (reply.type() != QDBusMessage::ErrorMessage || reply.errorName() != service + ".Error.Ending")
            break;
    }
    return reply;
}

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
            reply = CallRepeatingRefusals(client, service,
                                          QDBusMessage::createMethodCall(service, path, interface, member));
        }
        QDBusConnection::disconnectFromBus(name);
        if (reply.type() != QDBusMessage::ReplyMessage)
            failures.push_back(std::to_string(i) + ": " + reply.errorName().toStdString() + ": " +
                               reply.errorMessage().toStdString());
    }
    return failures;
}

/// @p count clients back to back, each on one connection that it leaves after its two calls:
/// it puts the text property @p property of @p interface to a value of its own, then reads it
/// back. The failures ("<n>: ..."): a call without an answer, the two answers sent by two
/// different servers (the client's calls were split between two copies), or a read that does
/// not give the client's own value.
///
/// Most clients start a copy of the program, which a loaded machine does slowly: once
/// @p budgetMs have passed, no more clients are sent after the first third of @p count. The
/// budget limits the work only; it is never a verdict.
inline std::vector<std::string> PutsAndReadsAcrossEnds(const QString &address, const QString &service,
                                                       const QString &path, const QString &interface,
                                                       const QString &property, int count,
                                                       int budgetMs = 150000)
{
    const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
    std::vector<std::string> failures;
    QElapsedTimer spent;
    spent.start();
    for (int i = 0; i < count; ++i) {
        if (i >= count / 3 && spent.elapsed() > budgetMs) {
            std::printf("PutsAndReadsAcrossEnds: %d of %d clients within the budget of %d ms\n", i, count,
                        budgetMs);
            break;
        }
        const QString name = QStringLiteral("put-and-read-client-%1").arg(i);
        const QString value = QStringLiteral("value-%1").arg(i);
        QDBusMessage put, read;
        {
            QDBusConnection client = QDBusConnection::connectToBus(address, name);
            QDBusMessage set =
                QDBusMessage::createMethodCall(service, path, properties, QStringLiteral("Set"));
            set.setArguments({interface, property, QVariant::fromValue(QDBusVariant(value))});
            put = CallRepeatingRefusals(client, service, set);
            QDBusMessage get =
                QDBusMessage::createMethodCall(service, path, properties, QStringLiteral("Get"));
            get.setArguments({interface, property});
            read = CallRepeatingRefusals(client, service, get);
        }
        QDBusConnection::disconnectFromBus(name);
        const std::string n = std::to_string(i) + ": ";
        if (put.type() != QDBusMessage::ReplyMessage || read.type() != QDBusMessage::ReplyMessage) {
            const QDBusMessage &failed = put.type() != QDBusMessage::ReplyMessage ? put : read;
            failures.push_back(n + failed.errorName().toStdString() + ": " +
                               failed.errorMessage().toStdString());
        } else if (put.service() != read.service()) {
            failures.push_back(n + "put answered by " + put.service().toStdString() + ", read by " +
                               read.service().toStdString());
        } else {
            const QString got = read.arguments().value(0).value<QDBusVariant>().variant().toString();
            if (got != value)
                failures.push_back(n + "read " + got.toStdString() + " after putting " + value.toStdString());
        }
    }
    return failures;
}

} // namespace vexhaul::test
