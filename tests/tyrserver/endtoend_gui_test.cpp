// TyrServer as a client sees it: registered into a private XDG_DATA_HOME, started by D-Bus
// activation on a private session bus, connected over the Unix-socket link to quayfsd serving
// a fixture instrument, and unregistered again.
#include "instrument_helper.h"

#include "platform/quaylink/holdingprocess.h"
#include "platform/quaylink/scriptedpeer.h"
#include "support/privatebus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>

using vexhaul::test::FixtureInstrument;
using vexhaul::test::HoldingProcess;
using vexhaul::test::PrivateBus;
using vexhaul::test::Quayfsd;
using vexhaul::test::ScriptedPeer;
using vexhaul::test::TempTree;

namespace {

// The registration test expects this same name in the activation file, which is how the bus knows
// what to start for a call to it.
const QString kService = "com.vexmoor.TyrServer";
const QString kPath = "/Tyr";
const QString kInterface = "com.vexmoor.TyrServer.Tyr";

// One client of TyrServer on the private bus.
class Client {
public:
    // Qt keeps connections by name for the whole process, so clients alive at the same time need
    // different names to be separate clients on the bus.
    Client(const QString &address, const QString &name) : m_name(name)
    {
        m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, name));
    }
    // Qt closes a connection only when no QDBusConnection object refers to it any more. The member
    // is therefore dropped first; with the order turned round, the connection would still be held
    // when the disconnect is asked for. The tests count on this moment, as it is when the server
    // sees a client leave.
    ~Client()
    {
        m_bus.reset();
        QDBusConnection::disconnectFromBus(m_name);
    }
    bool isConnected() const { return m_bus->isConnected(); }

    // Blocks for up to 120 s, which has to cover the start of the server when the call activates
    // it. An error reply is recorded as a failure, but the test goes on with the arguments that
    // reply carries.
    QList<QVariant> call(const QString &method, const QList<QVariant> &args = {})
    {
        QDBusMessage msg = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
        msg.setArguments(args);
        QDBusMessage reply = m_bus->call(msg, QDBus::Block, 120000);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << method.toStdString() << ": "
                                                          << reply.errorMessage().toStdString();
        return reply.arguments();
    }
    QString text(const QString &method, const QList<QVariant> &args = {})
    {
        QList<QVariant> out = call(method, args);
        return out.isEmpty() ? QString("<no reply>") : out.first().toString();
    }
    // Takes the first value of the reply, so it also serves methods that return several, such as
    // GetFileInfo, whose first value is the result code.
    int number(const QString &method, const QList<QVariant> &args = {})
    {
        QList<QVariant> out = call(method, args);
        return out.isEmpty() ? -9999 : out.first().toInt();
    }
    // Reads through the standard Properties interface. The value arrives wrapped in a QDBusVariant
    // and is unwrapped here; a reply without arguments gives an invalid QVariant.
    QVariant property(const QString &name)
    {
        QDBusMessage msg =
            QDBusMessage::createMethodCall(kService, kPath, "org.freedesktop.DBus.Properties", "Get");
        msg.setArguments({kInterface, name});
        QDBusMessage reply = m_bus->call(msg, QDBus::Block, 120000);
        if (reply.arguments().isEmpty())
            return QVariant();
        return reply.arguments().first().value<QDBusVariant>().variant();
    }
    // This asks the bus itself, not the server, so the question neither starts the server nor
    // makes its asker a client of it.
    bool serverRunning() { return m_bus->interface()->isServiceRegistered(kService).value(); }
    QDBusConnection &bus() { return *m_bus; }
    uint serverPid() { return m_bus->interface()->servicePid(kService).value(); }
    /// A call whose reply is waited for @p ms at most (an error reply after that).
    QDBusMessage callWithin(const QString &method, const QList<QVariant> &args, int ms)
    {
        // Unlike call(), this expects nothing: an error or a timeout goes back to the test, which
        // checks the type of the reply.
        QDBusMessage msg = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
        msg.setArguments(args);
        return m_bus->call(msg, QDBus::Block, ms);
    }
    /// A call whose reply is collected later.
    QDBusPendingCall callLater(const QString &method, const QList<QVariant> &args)
    {
        QDBusMessage msg = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
        msg.setArguments(args);
        // Returns at once, so the test can go on to other clients, the gate or a signal while the
        // server works on the call.
        return m_bus->asyncCall(msg, 60000);
    }

private:
    QString m_name;
    std::unique_ptr<QDBusConnection> m_bus;
};

QString q(const std::string &text)
{
    return QString::fromStdString(text);
}

// Runs the program once with one option and gives its exit code, or -1 if it crashed.
// XDG_DATA_HOME decides where the activation file goes; the rest of the environment is inherited.
int runTyrServer(const QString &option, const std::string &dataHome)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", q(dataHome));
    p.setProcessEnvironment(env);
    p.start(TYRSERVER_EXE, {option});
    p.waitForFinished(30000);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Polls every 20 ms and asks once more after the loop, so a condition met during the last sleep
// still counts. done() is therefore called again after it was true and must be repeatable. A
// done() that blocks, such as a property read over the bus, can stretch the wait beyond ms.
template <typename F> bool waitFor(F done, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QThread::msleep(20);
    return done();
}

/// Holds a scripted peer's reply until the test lets it go, for at most 30 s.
class ReplyGate {
public:
    void wait()
    {
        std::unique_lock lock(m_mutex);
        // The condition is checked before sleeping and after each wake-up, so a gate let go
        // earlier lets the peer through at once and a spurious wake-up does not.
        m_released.wait_for(lock, std::chrono::seconds(30), [&] { return m_release; });
    }
    // May be called more than once: a test opens the gate itself and LetGoAtTheEnd does so again.
    // The gate never closes again, so each new hold needs a new gate.
    void letGo()
    {
        std::lock_guard lock(m_mutex);
        m_release = true;
        m_released.notify_all();
    }

    /// Lets the gate go when the test ends, however it ends, so the peer's thread is never left
    /// waiting while the peer is taken down.
    struct LetGoAtTheEnd {
        ReplyGate &gate;
        ~LetGoAtTheEnd() { gate.letGo(); }
    };

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    // Read and written with m_mutex held, since the peer's thread waits while the test's thread
    // lets go.
    bool m_release = false;
};

} // namespace

TEST(EndToEnd, ActivatedServerAnswersClientsOverTheSocketLink)
{
    // The instrument comes first because the peer serves its files; being declared earlier, it
    // also outlives the peer.
    FixtureInstrument instrument;
    Quayfsd peer(instrument);
    ASSERT_TRUE(peer.isRunning());
    const std::string dataHome = instrument.tree().path("xdg-data");
    const std::string serviceFile = dataHome + "/dbus-1/services/com.vexmoor.TyrServer.service";

    // Registration writes the activation file for this very program.
    ASSERT_EQ(runTyrServer("/RegServer", dataHome), 0);
    EXPECT_EQ(TempTree::read(serviceFile), "[D-BUS Service]\nName=com.vexmoor.TyrServer\nExec=" +
                                               std::string(TYRSERVER_EXE) + " -Embedding\n");

    // The bus gets the same data home as the registration, because a session bus looks for
    // activation files under XDG_DATA_HOME.
    PrivateBus bus(instrument.tree(), {{"XDG_DATA_HOME", dataHome}});
    {
        Client a(bus.address(), "client-a");
        ASSERT_TRUE(a.isConnected());
        // This has to be checked before any call to the service, as the first one starts the
        // server.
        EXPECT_FALSE(a.serverRunning());
        // The first call starts the server by activation.
        EXPECT_EQ(a.text("SetText", {QString("client a"), 0}), "");
        EXPECT_TRUE(a.serverRunning());

        // A call the way gdbus makes it.
        const QString gdbus = QStandardPaths::findExecutable("gdbus");
        // gdbus may not be installed. The other branch then makes the same call through Qt, so the
        // connection the following checks need exists either way.
        if (!gdbus.isEmpty()) {
            QProcess p;
            p.start(gdbus, {"call", "--address", bus.address(), "--dest", kService, "--object-path", kPath,
                            "--method", kInterface + ".SetConnection", "1", q(instrument.socketPath())});
            ASSERT_TRUE(p.waitForFinished(60000));
            // gdbus prints a reply as a tuple, and a tuple of one value keeps its comma.
            EXPECT_EQ(p.readAllStandardOutput().trimmed(), "(0,)");
        } else {
            EXPECT_EQ(a.number("SetConnection", {1, q(instrument.socketPath())}), 0);
        }
        EXPECT_EQ(a.property("LastResult").toString(), "");
        EXPECT_EQ(a.property("Connection").toString(), q(instrument.socketPath()));
        EXPECT_EQ(a.property("Version").toString(), "1.00 beta");

        // The first braces name the columns, and each further pair is one row.
        EXPECT_EQ(a.text("DriveList"),
                  "{name,description,type,iconindex},{B:,Internal Flash (B:),3,1},{D:,CF Card (D:),3,2}");
        // Commas and braces inside a name are escaped with a backslash: the file notes,{1}.txt is
        // listed as notes\,\{1\}.txt.
        EXPECT_EQ(a.text("FileList", {QString("B:\\MEAS")}),
                  "{name},{INDEX.DDT},{M0001},{M0002},{M0003},{notes\\,\\{1\\}.txt}");
        QList<QVariant> info = a.call("GetFileInfo", {QString("B:\\MEAS\\M0001")});
        ASSERT_EQ(info.size(), 4);
        EXPECT_EQ(info[0].toInt(), 0);
        EXPECT_EQ(info[1].toInt(), 0);
        EXPECT_EQ(info[2].toInt(), 0);
        // Only the bit 0x10 is compared, so other bits of the value may differ.
        EXPECT_EQ(info[3].toInt() & 0x10, 0x10);

        // File arguments are given as they are, without the escapes that the list shows for the
        // same name.
        EXPECT_EQ(a.number("RenameFile", {QString("B:\\MEAS\\notes,{1}.txt"), QString("B:\\MEAS\\old.txt")}), 0);
        EXPECT_EQ(a.property("LastResult").toString(), "{name,error}");
        EXPECT_EQ(a.number("DeleteFile", {QString("B:\\MEAS\\old.txt")}), 0);
        // Backslashes are escaped in results as well, so each one of the path comes back doubled.
        // Deleting adds a row, where the rename left the heading alone.
        EXPECT_EQ(a.property("LastResult").toString(), "{name,error},{B:\\\\MEAS\\\\old.txt,OK}");
        // Looks at the files on disk, not at the server's answers: the renamed file is gone and
        // the measurements are untouched.
        EXPECT_EQ(instrument.tree().list("root/B/MEAS"),
                  (std::vector<std::string>{"INDEX.DDT", "M0001", "M0002", "M0003"}));

        // A second client calling while a transfer runs gets the busy answers and changes nothing.
        const std::string copies = instrument.scratch() + "/copies";
        // With the peer paused, the transfer started next cannot finish, so the server stays busy
        // for as long as the second client makes its calls.
        peer.pause();
        EXPECT_EQ(a.text("GetIndexDDT", {q(copies)}), "{wait}");
        {
            Client b(bus.address(), "client-b");
            EXPECT_EQ(b.property("Busy").toInt(), 1);
            EXPECT_EQ(b.text("DriveList"), "{busy}");
            EXPECT_EQ(b.text("FileList", {QString("B:\\MEAS")}), "{busy}");
            // Methods that return a number answer -333 while busy, where those that return a list
            // answer {busy}.
            EXPECT_EQ(b.number("GetFileInfo", {QString("B:\\MEAS")}), -333);
            EXPECT_EQ(b.number("DeleteFile", {QString("B:\\MEAS\\M0001")}), -333);
            EXPECT_EQ(b.text("GetIndexDDT", {q(copies)}), "{busy}");
            EXPECT_EQ(b.text("TransferFile", {q(copies), QString("B:\\MEAS"), 1}), "");
            EXPECT_EQ(b.property("LastResult").toString(), "{name},{internal flash},{removable}");
        }
        peer.resume();
        // GetIndexDDT answered {wait} before the work was done, so its end shows only in Busy
        // going back to 0. The results and the copied files are read after that.
        ASSERT_TRUE(waitFor([&] { return a.property("Busy").toInt() == 0; }));
        EXPECT_EQ(a.property("LastResult").toString(), "{name},{internal flash},{removable}");
        EXPECT_EQ(a.property("Volumes").toString(), "{name},{internal flash},{removable}");
        EXPECT_EQ(TempTree::read(copies + "/Internal Flash.tmp/INDEX.DDT"),
                  TempTree::read(instrument.root() + "/B/MEAS/INDEX.DDT"));

        EXPECT_EQ(a.text("GroupList", {QString("internal flash")}), "{name},{Traffic},{Site\\,A}");
        // The group goes in the way GroupList gave it out, with the escape before its comma. The
        // volume is found in either case: "internal flash" here, "Internal Flash" in the next
        // call.
        EXPECT_EQ(a.text("TitleList", {QString("internal flash"), QString("Site\\,A")}), "{name},{Morning}");
        EXPECT_EQ(a.text("IndexList", {QString("Internal Flash"), QString("Traffic"), QString("Night")}),
                  "{name,size},{3_2010-06-04_13.37.05,1024},{4_2010-06-04_13.40.05,512}");
        // Index, date and time together pick the measurement: two share the title "Night", and 4
        // at 13.40.05 is M0003.
        EXPECT_EQ(a.text("CrypticalName", {QString("internal flash"), QString("Traffic"), QString("Night"),
                                           QString("4"), QString("2010-06-04_13.40.05")}),
                  "M0003");
        // The time in this name stops at the minute: 13.37.05 in the index list becomes 13.37
        // here.
        EXPECT_EQ(a.text("MeasName", {QString("internal flash"), QString("M0001")}),
                  "{name},{Traffic_Night_3_2010-06-04_13.37}");
        QList<QVariant> gtid = a.call("GetGroupTitleIndexDate", {QString("removable"), QString("R0001")});
        ASSERT_EQ(gtid.size(), 5);
        EXPECT_EQ(gtid[0].toInt(), 0);
        EXPECT_EQ(QStringList({gtid[1].toString(), gtid[2].toString(), gtid[3].toString(), gtid[4].toString()}),
                  QStringList({"Road", "Day", "7", "2010-06-04_13.37"}));
        EXPECT_EQ(a.text("IndexList", {QString("removable"), QString("Road"), QString("Day")}),
                  "{name,size},{7_2010-06-04_13.37.05,4096}");

        EXPECT_EQ(a.text("Disconnect"), "Disconnected");
        EXPECT_EQ(a.property("Busy").toInt(), 0);
    }

    // With its last client gone the hidden server ends.
    Client watcher(bus.address(), "watcher");
    // The watcher sends nothing to the server and only asks the bus about its name, so it does not
    // keep the server alive.
    EXPECT_TRUE(waitFor([&] { return !watcher.serverRunning(); })) << "TyrServer still running";

    ASSERT_EQ(runTyrServer("/UnregServer", dataHome), 0);
    EXPECT_FALSE(QFileInfo::exists(q(serviceFile)));
}

TEST(EndToEnd, OtherClientsAreAnsweredWhileAPeerHoldsARequest)
{
    TempTree tree;
    const std::string dataHome = tree.path("xdg-data");
    ASSERT_EQ(runTyrServer("/RegServer", dataHome), 0);
    // The peer holds its listing reply until the test lets it go.
    ReplyGate gate;
    // Atomic, because the peer's handler sets it on another thread while the test polls it.
    std::atomic<bool> listing{false};
    ScriptedPeer peer(tree.path("peer.sock"), [&](Quaylink::Packet &request) {
        Quaylink::Packet out = ScriptedPeer::replyTo(request);
        if (request.Type() == Quaylink::PtChangeDirectory) {
            out << uint32_t(0) << std::string("B:\\MEAS");
        } else if (request.Type() == Quaylink::PtReadDirectory) {
            // Set before the wait, so the test knows that the request has arrived and the answer
            // is being held.
            listing = true;
            gate.wait();
            out << true << true;
            Quaylink::WriteFileInfoToPacket(out, Quaylink::FileInfo("M0001", 0x10, 0, 1), true);
            out << false;
        } else {
            out << uint32_t(0);
        }
        ScriptedPeer::Answer answer;
        answer.replies.push_back(out);
        return answer;
    });
    // Declared after the peer and so destroyed before it: a failed ASSERT below still opens the
    // gate before the peer is taken down.
    ReplyGate::LetGoAtTheEnd atTheEnd{gate};

    PrivateBus bus(tree, {{"XDG_DATA_HOME", dataHome}});
    Client a(bus.address(), "client-a");
    ASSERT_EQ(a.number("SetConnection", {1, q(peer.path())}), 0);
    // A blocking call would wait for an answer that only this thread can release, so the call is
    // sent off and its reply collected after letGo().
    QDBusPendingCall listed = a.callLater("FileList", {QString("B:\\MEAS")});
    ASSERT_TRUE(waitFor([&] { return listing.load(); }, 20000));
    {
        Client b(bus.address(), "client-b");
        // Two calls of at most 5 s each stay well below the 30 s of the gate, so both answers have
        // to come while the listing is still held.
        QDBusMessage busy = b.callWithin("DriveList", {}, 5000);
        EXPECT_EQ(busy.type(), QDBusMessage::ReplyMessage) << busy.errorMessage().toStdString();
        EXPECT_EQ(busy.arguments().value(0).toString(), "{busy}");
        QDBusMessage text = b.callWithin("SetText", {QString("client b"), 0}, 5000);
        EXPECT_EQ(text.type(), QDBusMessage::ReplyMessage) << text.errorMessage().toStdString();
    }
    gate.letGo();
    QDBusPendingReply<QString> reply(listed);
    reply.waitForFinished();
    EXPECT_EQ(reply.value(), "{name},{M0001}");
    EXPECT_EQ(a.text("Disconnect"), "Disconnected");
}

TEST(EndToEnd, TerminatedDuringADownloadItLeavesNoPartOfTheFile)
{
    TempTree tree;
    const std::string dataHome = tree.path("xdg-data");
    ASSERT_EQ(runTyrServer("/RegServer", dataHome), 0);
    // The peer offers a file of 8 MiB and holds its first block until the test lets it go.
    ReplyGate gate;
    ScriptedPeer peer(tree.path("peer.sock"), [&](Quaylink::Packet &request) {
        Quaylink::Packet out = ScriptedPeer::replyTo(request);
        std::string path;
        // The comma operator reads the path out of the request first and then compares it.
        const bool folder = (request >> path, path == "B:\\DATA");
        if (request.Type() == Quaylink::PtFileInfo) {
            out << uint32_t(0) << true;
            Quaylink::WriteFileInfoToPacket(
                out, Quaylink::FileInfo(path, folder ? Quaylink::FaDirectory : Quaylink::FaNormal, 8u << 20, 1), true);
        } else if (request.Type() == Quaylink::PtOpenRead) {
            out << uint32_t(0) << uint32_t(1);
            Quaylink::WriteFileInfoToPacket(out, Quaylink::FileInfo("big.bin", Quaylink::FaNormal, 8u << 20, 1), true);
        } else if (request.Type() == Quaylink::PtReadBlock) {
            gate.wait();
            // The answer holds no reply packet even after the gate opens, so no block of the file
            // ever reaches the server.
            return ScriptedPeer::Answer{{}, true};
        } else {
            out << uint32_t(0);
        }
        ScriptedPeer::Answer answer;
        answer.replies.push_back(out);
        return answer;
    });
    ReplyGate::LetGoAtTheEnd atTheEnd{gate};

    PrivateBus bus(tree, {{"XDG_DATA_HOME", dataHome}});
    Client a(bus.address(), "client-a");
    ASSERT_EQ(a.number("SetConnection", {1, q(peer.path())}), 0);
    const std::string target = tree.path("pc");
    // {wait} means that the download goes on after the reply, so the test has to watch the target
    // folder for its start.
    EXPECT_EQ(a.text("GetFile", {QString("B:\\DATA\\big.bin"), q(target), 1}), "{wait}");
    auto partFiles = [&] {
        int count = 0;
        // The folder may not exist before the download begins, and directory_iterator would throw
        // on a missing one.
        if (std::filesystem::is_directory(target))
            for (const auto &entry : std::filesystem::directory_iterator(target))
                count += entry.path().filename().string().rfind(".quaypart-", 0) == 0 ? 1 : 0;
        return count;
    };
    ASSERT_TRUE(waitFor([&] { return partFiles() == 1; })) << "the download never began";
    // The bus can tell the process id only while the name is owned, so it is fetched before the
    // signal. The end of the process is later probed with signal 0, which delivers nothing and
    // only reports whether the process exists.
    const uint pid = a.serverPid();
    ASSERT_GT(pid, 0u);
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGTERM), 0);
    EXPECT_TRUE(waitFor([&] { return !a.serverRunning(); })) << "TyrServer still running";
    // The name goes first, then the program ends: its end is what the part file waits for.
    EXPECT_TRUE(waitFor([&] { return ::kill(static_cast<pid_t>(pid), 0) != 0; })) << "TyrServer did not end";
    // The test has not opened the gate by now, so the part file has to go without any help from
    // the peer.
    EXPECT_EQ(partFiles(), 0);
    EXPECT_TRUE(tree.list("pc").empty());
}

// Clients that only read or write properties, or only introspect, keep a hidden server alive
// and are seen leaving; a property write of the wrong type is refused.
TEST(EndToEnd, PropertyAndIntrospectionClientsAreCountedAndWrongTypesRefused)
{
    TempTree tree;
    const std::string dataHome = tree.path("xdg-data");
    ASSERT_EQ(runTyrServer("/RegServer", dataHome), 0);
    PrivateBus bus(tree, {{"XDG_DATA_HOME", dataHome}});
    ASSERT_TRUE(bus.isRunning());
    Client watcher(bus.address(), "watcher");
    const QString folder = q(tree.mkdir("meas"));
    const QString properties = "org.freedesktop.DBus.Properties";

    struct Visit {
        const char *name;
        QString interface;
        QString method;
        QList<QVariant> args;
    };
    const Visit visits[] = {
        {"get", properties, "Get", {kInterface, QString("Busy")}},
        {"getall", properties, "GetAll", {kInterface}},
        {"set", properties, "Set", {kInterface, QString("LocalMeasDir"), QVariant::fromValue(QDBusVariant(folder))}},
        {"introspect", "org.freedesktop.DBus.Introspectable", "Introspect", {}},
    };
    // The server has ended after each visit, so the next visit's call starts a new one. A client
    // that was not counted as gone would keep it running and fail the wait below.
    for (const Visit &visit : visits) {
        SCOPED_TRACE(visit.name);
        {
            Client client(bus.address(), visit.name);
            ASSERT_TRUE(client.isConnected());
            QDBusMessage msg = QDBusMessage::createMethodCall(kService, kPath, visit.interface, visit.method);
            msg.setArguments(visit.args);
            // Sent straight over the client's connection, because call() addresses the server's
            // own interface and these visits use the standard ones.
            const QDBusMessage reply = client.bus().call(msg, QDBus::Block, 60000);
            ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
            if (visit.method == "Introspect") {
                // The description keeps the enumerations the interface carries.
                const QString xml = reply.arguments().value(0).toString();
                EXPECT_TRUE(xml.contains("com.vexmoor.TyrServer.Enum.ConnectionType")) << xml.toStdString();
                EXPECT_TRUE(xml.contains("<property name=\"LocalMeasDir\" type=\"s\" access=\"readwrite\"/>"));
            }
            if (visit.method == "Set") {
                EXPECT_EQ(client.property("LocalMeasDir").toString(), folder);
                // Values of another type are refused, not converted, and change nothing.
                for (const QVariant &wrong : {QVariant(3), QVariant(true), QVariant::fromValue(QStringList{folder})}) {
                    QDBusMessage put = QDBusMessage::createMethodCall(kService, kPath, properties, "Set");
                    put.setArguments({kInterface, QString("LocalMeasDir"), QVariant::fromValue(QDBusVariant(wrong))});
                    const QDBusMessage refused = client.bus().call(put, QDBus::Block, 60000);
                    EXPECT_EQ(refused.errorName(), "org.freedesktop.DBus.Error.InvalidArgs") << wrong.typeName();
                }
                EXPECT_EQ(client.property("LocalMeasDir").toString(), folder);
            }
            // Checked while the client is still connected: the server has to stay up between
            // calls, not just during them.
            EXPECT_TRUE(client.serverRunning());
        }
        // With its only client gone the hidden server ends.
        EXPECT_TRUE(waitFor([&] { return !watcher.serverRunning(); })) << "TyrServer still running";
    }
}

namespace {

/// The sockets a process holds open ("socket:[inode]" of each).
std::set<std::string> socketsOf(uint pid)
{
    // The link targets in /proc name each socket by its inode, so a new connection shows as a new
    // entry even if it reuses a descriptor number. A descriptor closed during the walk gives an
    // empty target and is skipped.
    std::set<std::string> sockets;
    std::error_code ec;
    for (const auto &fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
        if (target.rfind("socket:", 0) == 0)
            sockets.insert(target);
    }
    return sockets;
}

} // namespace

// Another local process takes every place of quayfsd and keeps them in use, or opens connection
// after connection while TyrServer's link is idle: TyrServer connects all the same, and keeps
// its link.
TEST(EndToEnd, AnotherProcessCanNeitherKeepTheServerOutNorPushItsLinkOut)
{
    FixtureInstrument instrument;
    Quayfsd peer(instrument);
    ASSERT_TRUE(peer.isRunning());
    const std::string dataHome = instrument.tree().path("xdg-data");
    ASSERT_EQ(runTyrServer("/RegServer", dataHome), 0);
    PrivateBus bus(instrument.tree(), {{"XDG_DATA_HOME", dataHome}});
    Client a(bus.address(), "client-a");
    const QString drives =
        "{name,description,type,iconindex},{B:,Internal Flash (B:),3,1},{D:,CF Card (D:),3,2}";
    {
        HoldingProcess hog(instrument.socketPath(), 16, 1000);
        // The server is asked to connect only after the other process reports its places held, so
        // the connection meets a peer that is already full.
        ASSERT_TRUE(hog.holding(16, 16, 20000));
        EXPECT_EQ(a.number("SetConnection", {1, q(instrument.socketPath())}), 0);
        EXPECT_EQ(a.text("DriveList"), drives);
    }
    const uint pid = a.serverPid();
    ASSERT_GT(pid, 0u);
    // Taken with the link up and the first holder gone, as the state that the later comparison
    // expects unchanged.
    const std::set<std::string> sockets = socketsOf(pid);
    // Idle beyond the time a place counts as in use (10 s): the idle time is the point here.
    QThread::msleep(10500);
    HoldingProcess pusher(instrument.socketPath(), 17, 0);
    ASSERT_TRUE(pusher.holding(19, 0, 20000));
    // The call alone could succeed over a new connection, so the sockets are compared afterwards
    // to show that the old link was used.
    EXPECT_EQ(a.text("DriveList"), drives);
    EXPECT_EQ(socketsOf(pid), sockets) << "TyrServer had to connect again";
    EXPECT_EQ(a.text("Disconnect"), "Disconnected");
}

// SIGTERM ends TyrServer at once, also while a client's call waits for a peer that holds its
// answer (a request waits up to 40 s, an upload 20 s).
TEST(EndToEnd, TerminatedWhileACallWaitsForThePeerItEndsAtOnce)
{
    TempTree tree;
    const std::string dataHome = tree.path("xdg-data");
    ASSERT_EQ(runTyrServer("/RegServer", dataHome), 0);
    const std::string upload = tree.write("pc/up.txt", "up");
    struct Case {
        const char *what;
        const char *method;
        QList<QVariant> args;
        // Chosen so that the server is stuck inside the client's call: while reading the folder
        // for FileList, or while opening the target file for TransferFile.
        uint16_t held; // the request the peer does not answer
    };
    const Case cases[] = {
        {"a folder listing", "FileList", {QString("B:\\MEAS")}, Quaylink::PtReadDirectory},
        {"an upload", "TransferFile", {q(upload), QString("B:\\MEAS"), 1}, Quaylink::PtOpenWrite},
    };
    PrivateBus bus(tree, {{"XDG_DATA_HOME", dataHome}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Gate, flag and peer are made anew for each case, since a gate once let go would not hold
        // the second request. The earlier peer is gone by then, so the socket path can be used
        // again.
        ReplyGate gate;
        std::atomic<bool> holding{false};
        ScriptedPeer peer(tree.path("peer.sock"), [&](Quaylink::Packet &request) {
            Quaylink::Packet out = ScriptedPeer::replyTo(request);
            std::string path;
            // The held request is tested first, so it never reaches the ordinary replies below.
            // Those only carry the server as far as that request.
            if (request.Type() == c.held) {
                holding = true;
                gate.wait();
                return ScriptedPeer::Answer{{}, true};
            }
            if (request.Type() == Quaylink::PtChangeDirectory) {
                out << uint32_t(0) << std::string("B:\\MEAS");
            } else if (request.Type() == Quaylink::PtFileInfo && (request >> path, path == "B:\\MEAS")) {
                out << uint32_t(0) << true;
                Quaylink::WriteFileInfoToPacket(out, Quaylink::FileInfo("MEAS", Quaylink::FaDirectory, 0, 1),
                                                true);
            } else if (request.Type() == Quaylink::PtFileInfo) {
                // Paths other than the folder are reported as not found, so the upload meets no
                // existing file on its way to PtOpenWrite.
                out << static_cast<uint32_t>(Quaylink::ErrNotFound) << true;
            } else {
                out << uint32_t(0);
            }
            ScriptedPeer::Answer answer;
            answer.replies.push_back(out);
            return answer;
        });
        ReplyGate::LetGoAtTheEnd atTheEnd{gate};
        Client a(bus.address(), "client-a");
        ASSERT_EQ(a.number("SetConnection", {1, q(peer.path())}), 0);
        const uint pid = a.serverPid();
        ASSERT_GT(pid, 0u);
        QDBusPendingCall waiting = a.callLater(c.method, c.args);
        // The signal must not go out before this point, or the server could end without ever
        // having waited for the peer.
        ASSERT_TRUE(waitFor([&] { return holding.load(); })) << "the peer was never asked";
        QElapsedTimer took;
        took.start();
        ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGTERM), 0);
        // Well before the wait would have run out by itself.
        EXPECT_TRUE(waitFor([&] { return !a.serverRunning(); }, 8000)) << "TyrServer still running";
        // 8 s is less than the 20 s and 40 s waits and the 30 s of the gate, so none of them
        // running out can explain the end.
        EXPECT_LT(took.elapsed(), 8000);
        // The outcome is not checked, as the server is gone; the call is only finished off before
        // its client is destroyed.
        waiting.waitForFinished();
    }
}
