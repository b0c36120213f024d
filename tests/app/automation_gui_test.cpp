// VexRoam as an automation client sees it: registered into a private XDG_DATA_HOME, started by
// D-Bus activation on a private session bus, driven through com.vexmoor.VexRoam.Application
// and .Document, and gone again when its last client leaves.
#include "platform/excel/xlsxread.h"
#include "platform/measreader/measjson.h"
#include "apptest_helper.h"
#include "support/privatebus.h"
#include "support/programrun.h"
#include "support/temptree.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

using vexhaul::test::PrivateBus;
using vexhaul::test::TempTree;
using vexhaul::test::worldOf;

namespace {

const QString kService = "com.vexmoor.VexRoam";
const QString kAppPath = "/Application";
const QString kAppInterface = "com.vexmoor.VexRoam.Application";
const QString kDocInterface = "com.vexmoor.VexRoam.Document";
const QString kFailed = "com.vexmoor.VexRoam.Error.Failed";

int runVexRoam(const QString &option, const std::map<std::string, std::string> &world)
{
    return vexhaul::test::RunProgram(VEXROAM_EXE, {option}, world).code;
}

/// One client connection on the private bus.
class VexRoamClient {
public:
    VexRoamClient(const QString &address, const QString &name) : m_name(name)
    {
        m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, name));
    }
    ~VexRoamClient()
    {
        m_bus.reset();
        QDBusConnection::disconnectFromBus(m_name);
    }
    bool isConnected() const { return m_bus->isConnected(); }

    QDBusMessage call(const QString &path, const QString &interface, const QString &method,
                      const QList<QVariant> &args = {})
    {
        QDBusMessage msg = QDBusMessage::createMethodCall(kService, path, interface, method);
        msg.setArguments(args);
        return m_bus->call(msg, QDBus::Block, 300000);
    }
    /// An application member that must succeed; its first result.
    QVariant app(const QString &method, const QList<QVariant> &args = {})
    {
        QDBusMessage reply = call(kAppPath, kAppInterface, method, args);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
            << method.toStdString() << ": " << reply.errorMessage().toStdString();
        return reply.arguments().isEmpty() ? QVariant() : reply.arguments().first();
    }
    /// The error name of an application member that must fail.
    QString appError(const QString &method, const QList<QVariant> &args = {})
    {
        QDBusMessage reply = call(kAppPath, kAppInterface, method, args);
        return reply.type() == QDBusMessage::ErrorMessage ? reply.errorName() : QString("<no error>");
    }
    QVariant property(const QString &path, const QString &interface, const QString &name)
    {
        QDBusMessage reply = call(path, "org.freedesktop.DBus.Properties", "Get", {interface, name});
        return reply.arguments().isEmpty() ? QVariant() : reply.arguments().first().value<QDBusVariant>().variant();
    }
    void setProperty(const QString &name, const QVariant &value)
    {
        QDBusMessage reply = call(kAppPath, "org.freedesktop.DBus.Properties", "Set",
                                  {kAppInterface, name, QVariant::fromValue(QDBusVariant(value))});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }
    std::string convert(const std::string &files, const std::string &reportType)
    {
        return app("ConverFile", {QString::fromStdString(files), QString::fromStdString(reportType)})
            .toString()
            .toStdString();
    }
    std::string lastResult() { return app("LastResult").toString().toStdString(); }
    bool serverRunning() { return m_bus->interface()->isServiceRegistered(kService).value(); }

private:
    QString m_name;
    std::unique_ptr<QDBusConnection> m_bus;
};

QString objectPathOf(const QVariant &value)
{
    return qvariant_cast<QDBusObjectPath>(value).path();
}

/// Files of @p folder that are not in @p before.
std::vector<std::string> newFiles(const TempTree &tree, const std::string &folder,
                                  const std::vector<std::string> &before)
{
    std::vector<std::string> added;
    for (const std::string &name : tree.list(folder)) {
        if (std::find(before.begin(), before.end(), name) == before.end())
            added.push_back(name);
    }
    return added;
}

bool endsWith(const std::string &text, const std::string &tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

TEST(VxrAutomation, ActivatedProgramConvertsForItsClientAndEndsWhenTheClientGoes)
{
    TempTree tree;
    const std::map<std::string, std::string> world = worldOf(tree);
    ASSERT_EQ(runVexRoam("-RegServer", world), 0);
    ASSERT_FALSE(TempTree::read(tree.path("data/dbus-1/services/com.vexmoor.VexRoam.service")).empty());

    // The demo level measurement and a raw Vex407 level file.
    const std::string level = tree.mkdir("meas") + "/Level_0001.vbf";
    measreader::fromJson(TempTree::read(VEXHAUL_SOURCE_DIR "/tools/measgen/examples/level.json")).write(level);
    const std::string raw = tree.write("meas/ROOM0012.vbf",
                                       TempTree::read(vexhaul::test::fixturePath("app/vex407_level.vbf")));

    PrivateBus bus(tree, world);
    ASSERT_TRUE(bus.isRunning());
    VexRoamClient watcher(bus.address(), "watcher");
    {
        VexRoamClient client(bus.address(), "client");
        ASSERT_TRUE(client.isConnected());
        EXPECT_FALSE(client.serverRunning());

        // Documents: made, found by their exact id, and their own objects.
        QDBusMessage made = client.call(kAppPath, kAppInterface, "NewDocument");
        ASSERT_EQ(made.type(), QDBusMessage::ReplyMessage) << made.errorMessage().toStdString();
        ASSERT_EQ(made.arguments().size(), 2);
        const QString docPath = objectPathOf(made.arguments()[0]);
        const QString id = made.arguments()[1].toString();
        EXPECT_EQ(docPath, "/Documents/" + id);
        EXPECT_EQ(objectPathOf(client.app("Document", {id})), docPath);
        EXPECT_EQ(objectPathOf(client.app("ActiveDocument")), docPath);
        EXPECT_EQ(client.appError("Document", {"0" + id}), kFailed);
        EXPECT_EQ(client.property(docPath, kDocInterface, "Id").toString(), id);
        EXPECT_EQ(objectPathOf(client.property(docPath, kDocInterface, "Application")), kAppPath);
        EXPECT_EQ(client.appError("OpenDocument", {QString::fromStdString(tree.path("none.vxr"))}), kFailed);
        EXPECT_NE(client.lastResult(), "OK") << "the program said why the template cannot be opened";

        // Workbooks of both files, read back by another reader.
        std::vector<std::string> before = tree.list("meas");
        const std::string levelResult = client.convert(level, "report,Excel");
        EXPECT_EQ(client.lastResult(), "OK");
        const std::string rawResult = client.convert(raw, "report,excel");
        EXPECT_EQ(client.lastResult(), "OK");
        std::vector<std::string> books = newFiles(tree, "meas", before);
        ASSERT_GE(books.size(), 2u);
        bool sawRaw = false;
        for (const std::string &book : books) {
            SCOPED_TRACE(book);
            ASSERT_TRUE(endsWith(book, ".xlsx"));
            vexhaul::test::XlsxContent content = vexhaul::test::readXlsx(tree.path("meas/" + book));
            ASSERT_TRUE(content.ok) << content.error;
            EXPECT_FALSE(content.sheetNames.empty());
            const std::string stem = book.substr(0, book.size() - 5);
            EXPECT_NE((book.rfind("ROOM0012", 0) == 0 ? rawResult : levelResult).find(stem), std::string::npos);
            if (book.rfind("ROOM0012", 0) == 0) {
                sawRaw = true;
                EXPECT_EQ(content.sheetNames, (std::vector<std::string>{"Data", "Setup"}));
                EXPECT_EQ(content.cell("Setup", 2, 1), "str:\"Directory name\"");
                EXPECT_EQ(content.cell("Setup", 2, 2), "str:\"ROOM01\"");
            }
        }
        EXPECT_TRUE(sawRaw);

        // Text sheets of both files in one call: the result is the last file's.
        before = tree.list("meas");
        const std::string both = client.convert(level + "," + raw, "Report,text");
        EXPECT_EQ(client.lastResult(), "OK");
        EXPECT_NE(both.find("ROOM0012"), std::string::npos);
        EXPECT_EQ(both.find("Level_0001"), std::string::npos) << both;
        const std::vector<std::string> sheets = newFiles(tree, "meas", before);
        EXPECT_TRUE(std::any_of(sheets.begin(), sheets.end(), [&](const std::string &name) {
            return name.rfind("ROOM0012", 0) == 0 &&
                   TempTree::read(tree.path("meas/" + name)).find("Directory name\tROOM01") != std::string::npos;
        }));
        EXPECT_TRUE(std::any_of(sheets.begin(), sheets.end(),
                                [](const std::string &name) { return name.rfind("ROOM0012", 0) != 0; }))
            << "the first file is converted too";

        // Failures: nothing written, the message is the last result once, then "OK" again.
        tree.write("meas/corrupt.vbf", std::string("VXMR\x01\x00", 6) + std::string(40, '\x7f'));
        for (const std::string &bad : {tree.path("meas/missing.vbf"), tree.path("meas/corrupt.vbf")}) {
            SCOPED_TRACE(bad);
            before = tree.list("meas");
            EXPECT_EQ(client.convert(bad, "report,excel"), "");
            const std::string message = client.lastResult();
            EXPECT_NE(message, "OK");
            EXPECT_FALSE(message.empty());
            EXPECT_EQ(client.lastResult(), "OK");
            EXPECT_EQ(tree.list("meas"), before);
        }
        // Argument errors fail before any work and keep "OK".
        before = tree.list("meas");
        for (const char *reportType : {"excel", "{excel}", ""})
            EXPECT_EQ(client.appError("ConverFile", {QString::fromStdString(level), reportType}), kFailed);
        EXPECT_EQ(client.appError("ConverFile2", {QString::fromStdString(level), "report,excel,LAeq", ""}),
                  kFailed);
        EXPECT_EQ(client.lastResult(), "OK");
        EXPECT_EQ(tree.list("meas"), before);

        // An overview workbook over a folder's level files, written into that folder.
        const std::string overviewFolder = tree.mkdir("ov");
        for (const char *name : {"/Level_0001.vbf", "/Level_0002.vbf"})
            tree.write(std::string("ov") + name, TempTree::read(level));
        const std::string overview = client.convert(overviewFolder, "Overview,Excel,LAeq");
        EXPECT_EQ(client.lastResult(), "OK");
        EXPECT_FALSE(overview.empty());
        std::vector<std::string> overviewBooks = newFiles(tree, "ov", {"Level_0001.vbf", "Level_0002.vbf"});
        ASSERT_EQ(overviewBooks.size(), 1u);
        EXPECT_TRUE(vexhaul::test::readXlsx(tree.path("ov/" + overviewBooks.front())).ok);
        {
            // A workbook that cannot be saved (a folder in the way of its name) is answered with
            // the message as last result; the program goes on serving.
            const std::string book = "ov/" + overviewBooks.front();
            std::filesystem::remove(tree.path(book));
            tree.write(book + "/keep.txt", "mine");
            EXPECT_EQ(client.convert(overviewFolder, "Overview,Excel,LAeq"), "");
            const std::string last = client.lastResult();
            EXPECT_EQ(last, "File save error: " + tree.path(book) + ": " + std::strerror(EISDIR));
            EXPECT_EQ(TempTree::read(tree.path(book + "/keep.txt")), "mine");
            EXPECT_TRUE(client.serverRunning());
        }
        // The dialog of a hidden server is cancelled: nothing is made and nothing blocks.
        EXPECT_EQ(client.app("ConverFile3", {QString::fromStdString(overviewFolder), "overview,excel", "", 1})
                      .toString(),
                  "");
        EXPECT_EQ(tree.list("ov").size(), 3u);

        // Settings: Embrace keeps any non-zero value as 1, OptionKalder keeps the low byte.
        client.setProperty("Embrace", 256);
        EXPECT_EQ(client.property(kAppPath, kAppInterface, "Embrace").toInt(), 1);
        client.setProperty("OptionKalder", 256);
        EXPECT_EQ(client.property(kAppPath, kAppInterface, "OptionKalder").toInt(), 0);
        client.setProperty("Separator", QString("Semicolon"));
        EXPECT_EQ(client.property(kAppPath, kAppInterface, "Separator").toString(), "Semicolon");
        EXPECT_TRUE(client.serverRunning());
    }
    // The hidden program ends once its only client has left the bus.
    QElapsedTimer waited;
    waited.start();
    while (watcher.serverRunning() && waited.elapsed() < 30000)
        QThread::msleep(50);
    EXPECT_FALSE(watcher.serverRunning());
}

namespace {

/// Waits (at most 30 s) until no process owns the program's bus name.
bool serverEnds(VexRoamClient &watcher)
{
    QElapsedTimer waited;
    waited.start();
    while (watcher.serverRunning() && waited.elapsed() < 30000)
        QThread::msleep(50);
    return !watcher.serverRunning();
}

/// The stored "Settings" value @p key of the world's settings file; "<absent>" when missing.
std::string storedSetting(const TempTree &tree, const std::string &key)
{
    const std::string text = TempTree::read(tree.path("config/Vexmoor/VexHaul.ini"));
    const std::string line = "\n" + key + "=";
    const size_t at = text.find(line);
    if (at == std::string::npos)
        return "<absent>";
    const size_t start = at + line.size();
    return text.substr(start, text.find_first_of("\r\n", start) - start);
}

} // namespace

TEST(VxrAutomation, ClientsThatOnlyUsePropertiesOrIntrospectionAreCounted)
{
    TempTree tree;
    const std::map<std::string, std::string> world = worldOf(tree);
    ASSERT_EQ(runVexRoam("-RegServer", world), 0);
    PrivateBus bus(tree, world);
    ASSERT_TRUE(bus.isRunning());
    VexRoamClient watcher(bus.address(), "watcher");

    {
        // A client that only writes properties: the flag byte is kept whole, wrong types are
        // refused and change nothing.
        VexRoamClient client(bus.address(), "writer");
        client.setProperty("OptionKalder", 3);
        EXPECT_EQ(client.property(kAppPath, kAppInterface, "OptionKalder").toInt(), 3);
        client.setProperty("OptionKalder", 0x1FF);
        EXPECT_EQ(client.property(kAppPath, kAppInterface, "OptionKalder").toInt(), 255);
        client.setProperty("OptionKalder", 3);
        const struct {
            const char *name;
            QVariant value;
        } wrong[] = {{"Embrace", QString("1")},
                     {"OptionKalder", QVariant::fromValue(uint(7))},
                     {"OptionKalder", QVariant::fromValue(qlonglong(7))},
                     {"Separator", 3},
                     {"Decimals", true}};
        for (const auto &put : wrong) {
            SCOPED_TRACE(put.name);
            QDBusMessage reply = client.call(kAppPath, "org.freedesktop.DBus.Properties", "Set",
                                             {kAppInterface, put.name, QVariant::fromValue(QDBusVariant(put.value))});
            EXPECT_EQ(reply.errorName(), "org.freedesktop.DBus.Error.InvalidArgs");
        }
        EXPECT_EQ(client.property(kAppPath, kAppInterface, "OptionKalder").toInt(), 3);
        EXPECT_EQ(client.property(kAppPath, kAppInterface, "Separator").toString(), "Tab");
        EXPECT_EQ(client.property(kAppPath, kAppInterface, "Embrace").toInt(), 0);
        EXPECT_TRUE(client.serverRunning());
    }
    // The program ends with its last client and has saved what it was told.
    EXPECT_TRUE(serverEnds(watcher));
    EXPECT_EQ(storedSetting(tree, "OptionKalder"), "3");

    // A client that only reads a property, and one that only introspects, are counted too.
    for (const char *kind : {"get", "getall", "introspect"}) {
        SCOPED_TRACE(kind);
        {
            VexRoamClient client(bus.address(), kind);
            QDBusMessage reply;
            if (std::string(kind) == "get")
                reply = client.call(kAppPath, "org.freedesktop.DBus.Properties", "Get", {kAppInterface, "Separator"});
            else if (std::string(kind) == "getall")
                reply = client.call(kAppPath, "org.freedesktop.DBus.Properties", "GetAll", {kAppInterface});
            else
                reply = client.call(kAppPath, "org.freedesktop.DBus.Introspectable", "Introspect");
            EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
            EXPECT_TRUE(client.serverRunning());
        }
        EXPECT_TRUE(serverEnds(watcher));
    }
}

TEST(VxrAutomation, ACopyWithoutTheNameOrWithoutItsBusEnds)
{
    TempTree tree;
    const std::map<std::string, std::string> world = worldOf(tree);
    auto bus = std::make_unique<PrivateBus>(tree, world);
    ASSERT_TRUE(bus->isRunning());
    const auto startCopy = [&](QProcess &p) {
        QProcessEnvironment env = vexhaul::test::ProgramEnvironment(world);
        env.insert("DBUS_SESSION_BUS_ADDRESS", bus->address());
        p.setProcessEnvironment(env);
        p.start(VEXROAM_EXE, {"-Embedding"});
        ASSERT_TRUE(p.waitForStarted(30000));
    };

    {
        // Another process owns the name: the copy the bus started cannot be reached and ends.
        QDBusConnection holding = QDBusConnection::connectToBus(bus->address(), "holder");
        ASSERT_TRUE(holding.registerService(kService));
        QProcess copy;
        startCopy(copy);
        ASSERT_TRUE(copy.waitForFinished(60000));
        EXPECT_EQ(copy.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(copy.exitCode(), 1);
        // Nor does it leave an activation file that would start more such copies.
        EXPECT_FALSE(std::filesystem::exists(tree.path("data/dbus-1/services/com.vexmoor.VexRoam.service")));
        holding.unregisterService(kService);
    }
    QDBusConnection::disconnectFromBus("holder");

    // The session bus goes away under a running copy: it ends and saves its settings.
    QProcess copy;
    startCopy(copy);
    // The client stays connected: only the bus's end can end the copy.
    VexRoamClient client(bus->address(), "client");
    QElapsedTimer waited;
    waited.start();
    while (!client.serverRunning() && waited.elapsed() < 30000)
        QThread::msleep(50);
    ASSERT_TRUE(client.serverRunning());
    client.setProperty("Decimals", QString("2"));
    bus.reset();
    ASSERT_TRUE(copy.waitForFinished(60000));
    EXPECT_EQ(copy.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(storedSetting(tree, "Decimals"), "2");
}
