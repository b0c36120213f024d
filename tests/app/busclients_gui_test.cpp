// VexRoam started by the bus for clients that do little or are hostile: a client whose messages
// never reach a member, templates built to exhaust the program, and a program folder whose path
// the bus must be told with quotes and backslashes.
#include "apptest_helper.h"
#include "browser/templates/connectiontemplate.h"
#include "support/busclient.h"
#include "support/callsacrossends.h"
#include "support/privatebus.h"
#include "support/programrun.h"
#include "support/temptree.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>

using browser::WriteConnectionTemplate;
using vexhaul::test::PrivateBus;
using vexhaul::test::ProgramRun;
using vexhaul::test::RunProgram;
using vexhaul::test::WaitFor;
using vexhaul::test::TempTree;
using vexhaul::test::worldOf;

namespace {

const QString kService = "com.vexmoor.VexRoam";
const QString kAppPath = "/Application";
const QString kAppInterface = "com.vexmoor.VexRoam.Application";

/// A client of the program's service on the test's private bus.
class Client : public vexhaul::test::BusClient {
public:
    Client(const QString &address, const QString &name) : BusClient(address, name, kService) {}
};

/// @p inner wrapped in @p depth braces.
std::string nested(const std::string &inner, int depth)
{
    return std::string(depth, '{') + inner + std::string(depth, '}');
}

} // namespace

TEST(BusClients, ACopyStartedForAClientThatNeverReachesAMemberEnds)
{
    TempTree tree;
    const std::map<std::string, std::string> world = worldOf(tree);
    ASSERT_EQ(RunProgram(VEXROAM_EXE, {"-RegServer"}, world).code, 0);
    PrivateBus bus(tree, world);
    ASSERT_TRUE(bus.isRunning());
    struct Message {
        const char *path;
        const char *interface;
        const char *member;
    };
    const Message messages[] = {
        {"/", "org.freedesktop.DBus.Peer", "Ping"},
        {"/Application", "com.vexmoor.VexRoam.Application", "ConverFlie"},
        {"/Nowhere", "com.vexmoor.VexRoam.Application", "LastResult"},
    };
    for (const Message &m : messages) {
        SCOPED_TRACE(m.member);
        // The client stays on the bus: the copy ends although it is still there.
        Client client(bus.address(), "lonely-client");
        client.call(m.path, m.interface, m.member);
        EXPECT_TRUE(client.running()) << "the message started a copy";
        EXPECT_TRUE(WaitFor([&] { return !client.running(); }, 40000)) << "the copy still runs";
    }
}

// Clients back to back, each on one connection, around the ends of the copies they start: a
// client whose first call reaches a copy that is ending has all its calls answered by that copy
// (it took its name back) or is refused and repeats, never its put by one copy and its read by
// the next.
TEST(BusClients, AClientsCallsAroundTheEndOfACopyAreNeverSplitBetweenTwoCopies)
{
    TempTree tree;
    const std::map<std::string, std::string> world = worldOf(tree);
    ASSERT_EQ(RunProgram(VEXROAM_EXE, {"-RegServer"}, world).code, 0);
    PrivateBus bus(tree, world);
    ASSERT_TRUE(bus.isRunning());
    EXPECT_EQ(vexhaul::test::PutsAndReadsAcrossEnds(bus.address(), kService, kAppPath, kAppInterface,
                                                    "Separator", 150),
              std::vector<std::string>{});
}

TEST(BusClients, HostileTemplatesAreAnsweredInBoundedTimeWithoutACrash)
{
    TempTree tree;
    const std::map<std::string, std::string> world = worldOf(tree);
    ASSERT_EQ(RunProgram(VEXROAM_EXE, {"-RegServer"}, world).code, 0);
    const std::string deep = tree.path("deep.vxr"), many = tree.path("many.vxr");
    ASSERT_TRUE(WriteConnectionTemplate(deep, {"vex412.com1," + nested("instrument=nowhere", 100000)}));
    ASSERT_TRUE(WriteConnectionTemplate(many, std::vector<std::string>(20000, std::string())));
    const std::string log = tree.path("state/VexHaul/VexHaul.log");
    const auto logHolds = [&log](const std::string &text) {
        return TempTree::read(log).find(text) != std::string::npos;
    };

    PrivateBus bus(tree, world);
    ASSERT_TRUE(bus.isRunning());
    {
        Client client(bus.address(), "template-client");
        ASSERT_EQ(client.call(kAppPath, kAppInterface, "OpenDocument", {QString::fromStdString(deep)}).type(),
                  QDBusMessage::ReplyMessage);
        const QString owner = client.owner();
        // The deep text was tried and reported, by the copy that opened it.
        EXPECT_TRUE(WaitFor([&] { return logHolds("Connection not established for this stored connection"); },
                            30000));
        EXPECT_EQ(client.owner(), owner);

        QElapsedTimer took;
        took.start();
        ASSERT_EQ(client.call(kAppPath, kAppInterface, "OpenDocument", {QString::fromStdString(many)}).type(),
                  QDBusMessage::ReplyMessage);
        const QDBusMessage last = client.call(kAppPath, kAppInterface, "LastResult", {}, 10000);
        EXPECT_EQ(last.type(), QDBusMessage::ReplyMessage);
        EXPECT_LT(took.elapsed(), 10000) << "the clients waited for the stored connections";
        EXPECT_TRUE(WaitFor(
            [&] { return logHolds("Connection not established for 20000 stored connections"); }, 30000));
        // The report goes to the user and the log, not into a later call's last result.
        EXPECT_EQ(client.call(kAppPath, kAppInterface, "LastResult").arguments().value(0).toString(), "OK");
        EXPECT_EQ(client.owner(), owner);
    }
}

TEST(BusClients, RegServerInAFolderWithAQuoteAndABackslashIsActivatedByTheBus)
{
    TempTree tree;
    const std::map<std::string, std::string> world = worldOf(tree);
    const std::string folder = tree.mkdir("o'brien\\progs");
    const std::string program = folder + "/VexRoam";
    std::filesystem::copy_file(VEXROAM_EXE, program);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);

    const ProgramRun registered = RunProgram(QString::fromStdString(program), {"-RegServer"}, world);
    ASSERT_EQ(registered.code, 0) << registered.out;
    EXPECT_NE(registered.out.find("registered the bus service"), std::string::npos) << registered.out;
    {
        PrivateBus bus(tree, world);
        ASSERT_TRUE(bus.isRunning());
        Client client(bus.address(), "quoted-client");
        const QDBusMessage reply = client.call(kAppPath, kAppInterface, "LastResult");
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        EXPECT_EQ(reply.arguments().value(0).toString(), "OK");
    }

    // A removal says what it removed, and that nothing was left the second time.
    const ProgramRun removed = RunProgram(QString::fromStdString(program), {"-UnregServer"}, world);
    EXPECT_EQ(removed.code, 0);
    EXPECT_NE(removed.out.find("VexRoam: removed the bus service"), std::string::npos) << removed.out;
    const ProgramRun again = RunProgram(QString::fromStdString(program), {"-UnregServer"}, world);
    EXPECT_EQ(again.code, 0);
    EXPECT_NE(again.out.find("VexRoam: nothing to remove"), std::string::npos) << again.out;

    // A registration that cannot write its files says so and fails.
    std::map<std::string, std::string> blocked = world;
    blocked["XDG_DATA_HOME"] = tree.write("not-a-folder", "x");
    const ProgramRun failed = RunProgram(QString::fromStdString(program), {"-RegServer"}, blocked);
    EXPECT_NE(failed.code, 0);
    EXPECT_NE(failed.out.find("registration failed"), std::string::npos) << failed.out;
}

// A folder whose name holds '%': the desktop entry that -RegServer writes is one the desktop's
// readers load (desktop-file-validate finds nothing wrong, and gio starts the very program at
// that path with the file), and the bus starts the program from its activation file.
TEST(BusClients, RegServerInAFolderWithAPercentWritesFilesTheDesktopAndTheBusRead)
{
    TempTree tree;
    const std::map<std::string, std::string> world = worldOf(tree);
    const std::string folder = tree.mkdir("50% off");
    const std::string program = folder + "/VexRoam";
    std::filesystem::copy_file(VEXROAM_EXE, program);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);

    const ProgramRun registered = RunProgram(QString::fromStdString(program), {"-RegServer"}, world);
    ASSERT_EQ(registered.code, 0) << registered.out;
    EXPECT_NE(registered.out.find("registered"), std::string::npos) << registered.out;

    const std::string entry = world.at("XDG_DATA_HOME") + "/applications/com.vexmoor.VexRoam.desktop";
    const ProgramRun valid = RunProgram("desktop-file-validate", {QString::fromStdString(entry)}, world);
    EXPECT_EQ(valid.code, 0) << "desktop-file-validate (desktop-file-utils) failed or is missing: "
                             << valid.out << TempTree::read(entry);
    EXPECT_EQ(valid.out, "") << TempTree::read(entry);
    {
        // For a moment the program at that path only says how it was started.
        const std::string record = tree.path("started.txt");
        std::filesystem::rename(program, folder + "/VexRoam.real");
        tree.write("50% off/VexRoam", "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > " + record + ".part && mv " +
                                          record + ".part " + record + "\n");
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        const std::string document = tree.write("site.vxr", "");
        const ProgramRun launched = RunProgram(
            "gio", {"launch", QString::fromStdString(entry), QString::fromStdString(document)}, world);
        EXPECT_EQ(launched.code, 0) << "gio (libglib2.0-bin) could not load the entry: " << launched.out
                                    << TempTree::read(entry);
        if (launched.code == 0) {
            EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(record); }, 30000));
            EXPECT_EQ(TempTree::read(record), program + "\n" + document + "\n");
        }
        std::filesystem::rename(folder + "/VexRoam.real", program);
    }

    PrivateBus bus(tree, world);
    ASSERT_TRUE(bus.isRunning());
    Client client(bus.address(), "percent-client");
    const QDBusMessage reply = client.call(kAppPath, kAppInterface, "LastResult");
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(reply.arguments().value(0).toString(), "OK");
}

TEST(BusClients, EveryCopyEndsWhenItsBusGoesWhetherItOwnsTheNameOrNot)
{
    TempTree tree;
    const std::map<std::string, std::string> world = worldOf(tree);
    // The second copy opens a template whose name is no UTF-8: the bus cannot carry it to the
    // owner, so that copy opens it itself and says that its one (empty) connection failed.
    ASSERT_TRUE(WriteConnectionTemplate(tree.path("caf\xe9.vxr"), {std::string()}));
    const std::string log = tree.path("state/VexHaul/VexHaul.log");
    std::optional<PrivateBus> bus;
    bus.emplace(tree, world);
    ASSERT_TRUE(bus->isRunning());
    QProcessEnvironment env = vexhaul::test::ProgramEnvironment(world);
    env.insert("DBUS_SESSION_BUS_ADDRESS", bus->address());
    QProcess owner, other;
    owner.setProcessEnvironment(env);
    other.setProcessEnvironment(env);
    {
        Client watcher(bus->address(), "going-watcher");
        owner.start(VEXROAM_EXE, {});
        ASSERT_TRUE(WaitFor([&] { return watcher.running(); }, 60000));
        // The name's bytes pass through the shell, which QProcess's texts could not carry.
        other.start("/bin/sh", {"-c", "exec \"$0\" \"$1/$(printf 'caf\\351.vxr')\"", VEXROAM_EXE,
                                QString::fromStdString(tree.root())});
        ASSERT_TRUE(other.waitForStarted(30000));
        ASSERT_TRUE(WaitFor(
            [&] {
                return TempTree::read(log).find("Connection not established for this stored connection") !=
                       std::string::npos;
            },
            60000))
            << "the second copy did not open the template itself";
        EXPECT_EQ(other.state(), QProcess::Running);
        EXPECT_FALSE(other.waitForFinished(0));
    }
    bus.reset();
    EXPECT_TRUE(owner.waitForFinished(30000)) << "the owner of the name outlived its bus";
    EXPECT_TRUE(other.waitForFinished(30000)) << "the second copy outlived its bus";
    owner.kill();
    other.kill();
    owner.waitForFinished(10000);
    other.waitForFinished(10000);
}
