// Templates with stored connections reaching a running VexRoam from outside: a second start
// hands its template over while the running program shows the connection chooser, and a
// hidden program started by the bus opens one for a client. Neither caller may wait for a
// dialog nobody answers.
#include "browser/templates/connectiontemplate.h"
#include "apptest_helper.h"
#include "support/privatebus.h"
#include "support/temptree.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <map>

using browser::WriteConnectionTemplate;
using vexhaul::test::PrivateBus;
using vexhaul::test::TempTree;
using vexhaul::test::worldOf;

namespace {

const QString kService = "com.vexmoor.VexRoam";
const std::string kStored = "vex412.com1,{instrument=vex412-meter}";

/// VexRoam with @p arguments in the world, on the bus at @p address, without a screen.
void startVexRoam(QProcess &process, const QStringList &arguments, const std::map<std::string, std::string> &world,
                  const QString &address)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, value] : world)
        env.insert(QString::fromStdString(name), QString::fromStdString(value));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    env.insert("DBUS_SESSION_BUS_ADDRESS", address);
    process.setProcessEnvironment(env);
    process.start(VEXROAM_EXE, arguments);
}

/// Waits (bounded) until the bus says whether the program's name is owned as @p owned.
bool waitForService(QDBusConnection &bus, bool owned)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 60000) {
        if (bus.interface()->isServiceRegistered(kService).value() == owned)
            return true;
        QThread::msleep(20);
    }
    return false;
}

TEST(TemplateHandOver, SecondStartReturnsWhileTheRunningProgramShowsTheChooser)
{
    TempTree tree;
    const std::map<std::string, std::string> world = worldOf(tree);
    const std::string first = tree.path("site.vxr"), second = tree.path("other.vxr");
    ASSERT_TRUE(WriteConnectionTemplate(first, {kStored}));
    ASSERT_TRUE(WriteConnectionTemplate(second, {kStored}));
    PrivateBus bus(tree, world);
    ASSERT_TRUE(bus.isRunning());
    QDBusConnection watcher = QDBusConnection::connectToBus(bus.address(), "handover-watcher");

    // The running program opens its template and asks which connection to use; nobody answers.
    QProcess running;
    startVexRoam(running, {QString::fromStdString(first)}, world, bus.address());
    ASSERT_TRUE(running.waitForStarted(30000));
    ASSERT_TRUE(waitForService(watcher, true));

    QProcess secondStart;
    startVexRoam(secondStart, {QString::fromStdString(second)}, world, bus.address());
    const bool ended = secondStart.waitForFinished(15000);
    EXPECT_TRUE(ended) << "the second start waited for the running program's dialog";
    if (ended) {
        EXPECT_EQ(secondStart.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(secondStart.exitCode(), 0);
    }
    EXPECT_EQ(running.state(), QProcess::Running);
    secondStart.kill();
    secondStart.waitForFinished(10000);
    running.kill();
    running.waitForFinished(10000);
    QDBusConnection::disconnectFromBus("handover-watcher");
}

TEST(TemplateHandOver, HiddenProgramOpensATemplateWithConnectionsForItsClient)
{
    TempTree tree;
    const std::map<std::string, std::string> world = worldOf(tree);
    const std::string site = tree.path("site.vxr");
    ASSERT_TRUE(WriteConnectionTemplate(site, {kStored, "vex575.usb,{instrument=vex575-file}"}));
    {
        QProcess registering;
        startVexRoam(registering, {"-RegServer"}, world, QString());
        ASSERT_TRUE(registering.waitForFinished(60000));
        ASSERT_EQ(registering.exitCode(), 0);
    }
    PrivateBus bus(tree, world);
    ASSERT_TRUE(bus.isRunning());
    QDBusConnection watcher = QDBusConnection::connectToBus(bus.address(), "hidden-watcher");
    {
        QDBusConnection client = QDBusConnection::connectToBus(bus.address(), "hidden-client");
        QDBusMessage open = QDBusMessage::createMethodCall(kService, "/Application", "com.vexmoor.VexRoam.Application",
                                                           "OpenDocument");
        open << QString::fromStdString(site);
        QElapsedTimer took;
        took.start();
        const QDBusMessage opened = client.call(open, QDBus::Block, 30000);
        ASSERT_EQ(opened.type(), QDBusMessage::ReplyMessage) << opened.errorMessage().toStdString();
        EXPECT_LT(took.elapsed(), 30000);
        // The program is not stuck in a dialog afterwards either: the next call is answered.
        QDBusMessage last = QDBusMessage::createMethodCall(kService, "/Application", "com.vexmoor.VexRoam.Application",
                                                           "LastResult");
        EXPECT_EQ(client.call(last, QDBus::Block, 30000).type(), QDBusMessage::ReplyMessage);
        QDBusConnection::disconnectFromBus("hidden-client");
    }
    // With its only client gone the hidden program ends.
    EXPECT_TRUE(waitForService(watcher, false));
    QDBusConnection::disconnectFromBus("hidden-watcher");
}

} // namespace
