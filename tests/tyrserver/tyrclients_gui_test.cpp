// TyrServer started by the bus for clients that never reach a member, and registered from a
// program folder whose path the bus must be told with quotes and backslashes.
#include "support/busclient.h"
#include "support/callsacrossends.h"
#include "support/privatebus.h"
#include "support/programrun.h"
#include "support/temptree.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

using vexhaul::test::PrivateBus;
using vexhaul::test::ProgramRun;
using vexhaul::test::RunProgram;
using vexhaul::test::WaitFor;
using vexhaul::test::TempTree;

namespace {

const QString kService = "com.vexmoor.TyrServer";

ProgramRun runTyr(const std::string &program, const QString &option, const std::string &dataHome)
{
    return RunProgram(QString::fromStdString(program), {option}, {{"XDG_DATA_HOME", dataHome}});
}

/// A client of the program's service on the test's private bus.
class Client : public vexhaul::test::BusClient {
public:
    Client(const QString &address, const QString &name) : BusClient(address, name, kService) {}
};

} // namespace

TEST(TyrBusClients, ACopyStartedForAClientThatNeverReachesAMemberEnds)
{
    TempTree tree;
    const std::string dataHome = tree.mkdir("data");
    ASSERT_EQ(runTyr(TYRSERVER_EXE, "/RegServer", dataHome).code, 0);
    PrivateBus bus(tree, {{"XDG_DATA_HOME", dataHome}});
    ASSERT_TRUE(bus.isRunning());
    struct Message {
        const char *path;
        const char *interface;
        const char *member;
        QList<QVariant> args;
    };
    const Message messages[] = {
        {"/Tyr", "org.freedesktop.DBus.Peer", "Ping", {}},
        {"/Tyr", "com.vexmoor.TyrServer.Tyr", "SetTxet", {QString("x"), 0}},
        {"/Tyr", "com.vexmoor.TyrServer.Tyr", "SetText", {0, QString("x")}},
    };
    for (const Message &m : messages) {
        SCOPED_TRACE(m.member);
        // The client stays on the bus: the copy ends although it is still there.
        Client client(bus.address(), "lonely-client");
        client.call(m.path, m.interface, m.member, m.args);
        EXPECT_TRUE(client.running()) << "the message started a copy";
        EXPECT_TRUE(WaitFor([&] { return !client.running(); }, 40000)) << "the copy still runs";
    }
}

TEST(TyrBusClients, RegServerInAFolderWithAQuoteAndABackslashIsActivatedByTheBus)
{
    TempTree tree;
    const std::string dataHome = tree.mkdir("data");
    const std::string program = tree.mkdir("o'brien\\progs") + "/TyrServer";
    std::filesystem::copy_file(TYRSERVER_EXE, program);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);

    const ProgramRun registered = runTyr(program, "/RegServer", dataHome);
    ASSERT_EQ(registered.code, 0) << registered.out;
    {
        PrivateBus bus(tree, {{"XDG_DATA_HOME", dataHome}});
        ASSERT_TRUE(bus.isRunning());
        Client client(bus.address(), "quoted-client");
        const QDBusMessage reply = client.call("/Tyr", "org.freedesktop.DBus.Properties", "Get",
                                               {QString("com.vexmoor.TyrServer.Tyr"), QString("Version")});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        EXPECT_EQ(reply.arguments().value(0).value<QDBusVariant>().variant().toString(), "1.00 beta");
    }

    // A removal says what it removed, and that nothing was left the second time.
    const ProgramRun removed = runTyr(program, "/UnregServer", dataHome);
    EXPECT_EQ(removed.code, 0);
    EXPECT_NE(removed.out.find("TyrServer: removed the bus service"), std::string::npos) << removed.out;
    const ProgramRun again = runTyr(program, "/UnregServer", dataHome);
    EXPECT_EQ(again.code, 0);
    EXPECT_NE(again.out.find("TyrServer: nothing to remove"), std::string::npos) << again.out;

    const ProgramRun failed = runTyr(program, "/RegServer", tree.write("not-a-folder", "x"));
    EXPECT_NE(failed.code, 0) << failed.out;
}

// Each call's client leaves after its answer, so the copy it started ends as the next call
// comes: that call is answered by the ending copy (which stays for it) or starts a new one, or
// is refused as the copy ends and answered when repeated; never refused for a missing object or
// left without an answer.
TEST(TyrBusClients, CallsAroundTheEndOfACopyAreAllAnswered)
{
    TempTree tree;
    const std::string dataHome = tree.mkdir("data");
    ASSERT_EQ(runTyr(TYRSERVER_EXE, "/RegServer", dataHome).code, 0);
    PrivateBus bus(tree, {{"XDG_DATA_HOME", dataHome}});
    ASSERT_TRUE(bus.isRunning());
    EXPECT_EQ(vexhaul::test::CallsAcrossEnds(bus.address(), kService, "/Tyr", "com.vexmoor.TyrServer.Tyr",
                                             "GetProgress", 16),
              std::vector<std::string>{});
}

// Clients back to back, each on one connection, around the ends of the copies they start: a
// client whose first call reaches a copy that is ending has all its calls answered by that copy
// (it took its name back) or is refused and repeats, never its put by one copy and its read by
// the next.
TEST(TyrBusClients, AClientsCallsAroundTheEndOfACopyAreNeverSplitBetweenTwoCopies)
{
    TempTree tree;
    const std::string dataHome = tree.mkdir("data");
    ASSERT_EQ(runTyr(TYRSERVER_EXE, "/RegServer", dataHome).code, 0);
    PrivateBus bus(tree, {{"XDG_DATA_HOME", dataHome}});
    ASSERT_TRUE(bus.isRunning());
    EXPECT_EQ(vexhaul::test::PutsAndReadsAcrossEnds(bus.address(), kService, "/Tyr",
                                                    "com.vexmoor.TyrServer.Tyr", "LocalMeasDir", 150),
              std::vector<std::string>{});
}
