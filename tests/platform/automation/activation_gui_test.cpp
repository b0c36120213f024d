/*
 * Checks how automation servers are registered for D-Bus activation, looked up by ProgID, started
 * by command-line switch and kept informed about their clients. The registration tests first
 * create a DataHome, which redirects XDG_DATA_HOME, then call RegServer or UnregServer and inspect
 * the resulting file's text, mode and inode. The environment belongs to the whole process, so
 * these tests must not run in parallel threads. The ClientTracker test instead needs a live
 * session bus and turns the Qt event loop itself, because news of departed clients is delivered
 * through that loop.
 */
#include "platform/automation/automation.h"
#include "support/temptree.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using automation::Switch;
using vexhaul::test::TempTree;

namespace {

// Points XDG_DATA_HOME at a temp folder for one test.
class DataHome {
public:
    DataHome()
    {
        // The old value is copied into a string because the pointer from getenv may become invalid
        // once setenv changes the variable.
        if (const char *old = std::getenv("XDG_DATA_HOME"))
            m_old = old, m_hadOld = true;
        setenv("XDG_DATA_HOME", tree.root().c_str(), 1);
    }
    ~DataHome()
    {
        // An unset variable and an empty one are different states, so m_hadOld decides between
        // restoring and unsetting. This body runs before the tree member is destroyed, so the
        // variable no longer names the temp folder by then.
        if (m_hadOld)
            setenv("XDG_DATA_HOME", m_old.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }
    TempTree tree;

private:
    std::string m_old;
    bool m_hadOld = false;
};

} // namespace

TEST(Activation, RegServerWritesAndUnregServerRemovesTheServiceFile)
{
    DataHome home;
    const std::string file = home.tree.path("dbus-1/services/com.vexmoor.TyrServer.service");
    EXPECT_EQ(automation::activationFilePath("com.vexmoor.TyrServer"), file);

    std::string error;
    // The blank in the folder name forces quoting: without the single quotes the bus would split
    // the path into two arguments at "vex haul".
    ASSERT_TRUE(automation::RegServer("com.vexmoor.TyrServer", "/opt/vex haul/TyrServer", &error)) << error;
    EXPECT_EQ(TempTree::read(file),
              "[D-BUS Service]\nName=com.vexmoor.TyrServer\nExec='/opt/vex haul/TyrServer' -Embedding\n");
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    // Registering again replaces the file; no temp file is left behind.
    ASSERT_TRUE(automation::RegServer("com.vexmoor.TyrServer", "/usr/bin/TyrServer", &error)) << error;
    // A path without special characters is written bare, so this comparison also proves that
    // nothing of the longer quoted line survived the second registration.
    EXPECT_EQ(TempTree::read(file), "[D-BUS Service]\nName=com.vexmoor.TyrServer\nExec=/usr/bin/TyrServer -Embedding\n");
    EXPECT_EQ(home.tree.list("dbus-1/services"), std::vector<std::string>{"com.vexmoor.TyrServer.service"});

    ASSERT_TRUE(automation::UnregServer("com.vexmoor.TyrServer", &error)) << error;
    EXPECT_TRUE(home.tree.list().empty()) << "the folders that registration made go too";
    EXPECT_TRUE(automation::UnregServer("com.vexmoor.TyrServer", &error)) << "a missing file is no failure";
}

TEST(Activation, ExecIsWrittenInTheFormTheBusReads)
{
    // The bus reads the value as a key file (backslash escapes), then splits it like a shell.
    DataHome home;
    const std::string file = home.tree.path("dbus-1/services/com.vexmoor.TyrServer.service");
    // Each pair is a path and the Exec text expected for it. For o'brien, shell quoting closes the
    // quote, adds an escaped apostrophe and reopens it, giving '\'' in the middle; key file
    // escaping then doubles the backslash, giving '\\''. A backslash in a folder name is literal
    // within single quotes, so only the key file step doubles it. $HOME and the double quotes need
    // no escape there.
    const std::pair<const char *, const char *> cases[] = {
        {"/usr/bin/TyrServer", "/usr/bin/TyrServer"},
        {"/home/o'brien/TyrServer", "'/home/o'\\\\''brien/TyrServer'"},
        {"/opt/back\\slash/TyrServer", "'/opt/back\\\\slash/TyrServer'"},
        {"/opt/$HOME \"x\"/TyrServer", "'/opt/$HOME \"x\"/TyrServer'"},
    };
    for (const auto &[path, exec] : cases) {
        SCOPED_TRACE(path);
        std::string error;
        ASSERT_TRUE(automation::RegServer("com.vexmoor.TyrServer", path, &error)) << error;
        EXPECT_EQ(TempTree::read(file),
                  "[D-BUS Service]\nName=com.vexmoor.TyrServer\nExec=" + std::string(exec) + " -Embedding\n");
    }
}

// Every start registers again: a file that already says the same is left as it is; one that
// differs in its text or its mode is replaced.
TEST(Activation, RegServerLeavesAFileThatAlreadySaysTheSame)
{
    DataHome home;
    const std::string file = home.tree.path("dbus-1/services/com.vexmoor.TyrServer.service");
    std::string error;
    ASSERT_TRUE(automation::RegServer("com.vexmoor.TyrServer", "/usr/bin/TyrServer", &error)) << error;
    // The inode number tells a file left alone from one replaced by a new file with identical
    // text, which reading the content could not show. It yields 0 when the file cannot be
    // examined.
    const auto inodeOf = [&file] {
        struct stat st {};
        return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const ino_t written = inodeOf();
    ASSERT_TRUE(automation::RegServer("com.vexmoor.TyrServer", "/usr/bin/TyrServer", &error)) << error;
    EXPECT_EQ(inodeOf(), written);

    const std::string text = TempTree::read(file);
    // Each case damages the registered file in one respect only. The lambdas capture nothing, so
    // they convert to the plain function pointer held in spoil.
    struct Case {
        const char *what;
        void (*spoil)(const std::string &);
    };
    const Case cases[] = {
        {"another mode", [](const std::string &path) { ::chmod(path.c_str(), 0666); }},
        {"one byte more", [](const std::string &path) { std::ofstream(path, std::ios::app) << "\n"; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.spoil(file);
        // Taken after the damage: neither chmod nor appending changes the inode, so a different
        // number afterwards can only come from the registration.
        const ino_t before = inodeOf();
        ASSERT_TRUE(automation::RegServer("com.vexmoor.TyrServer", "/usr/bin/TyrServer", &error)) << error;
        EXPECT_NE(inodeOf(), before);
        EXPECT_EQ(TempTree::read(file), text);
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0644u);
    }
}

TEST(Activation, RefusesNamesAndPathsThatWouldEscapeOrBreakTheFile)
{
    DataHome home;
    std::string error;
    // Covers climbing out of the folder, a single element, an empty element, a slash, a leading
    // digit and an empty name.
    for (const char *bad : {"../../evil", "com", "com..x", "com.vexmoor/x", "1com.x", ""})
        EXPECT_FALSE(automation::RegServer(bad, "/usr/bin/TyrServer", &error)) << bad;
    EXPECT_FALSE(automation::RegServer("com.vexmoor.TyrServer", "relative/TyrServer", &error));
    // A line break in the path would otherwise end the Exec line and add a second one of the
    // caller's choosing.
    EXPECT_FALSE(automation::RegServer("com.vexmoor.TyrServer", "/usr/bin/Tyr\nExec=/bin/sh", &error));
    EXPECT_FALSE(automation::UnregServer("../x", &error));
    // Accepts both outcomes of a refusal: no folders made at all, or a services folder without a
    // file in it.
    EXPECT_TRUE(home.tree.list().empty() || home.tree.list("dbus-1/services").empty());
}

TEST(Activation, ProgIdTable)
{
    const automation::ServerClass *tyr = automation::classByProgId("TyrServer.Tyr");
    ASSERT_NE(tyr, nullptr);
    EXPECT_STREQ(tyr->busName, "com.vexmoor.TyrServer");
    EXPECT_STREQ(tyr->objectPath, "/Tyr");
    EXPECT_STREQ(tyr->interfaceName, "com.vexmoor.TyrServer.Tyr");
    // Compares pointers, not text: lower case and the version suffix ".1" must lead to the very
    // same table entry, while ".2" below finds none.
    EXPECT_EQ(automation::classByProgId("tyrserver.tyr.1"), tyr);
    ASSERT_NE(automation::classByProgId("VexRoam.VxrApplication"), nullptr);
    EXPECT_STREQ(automation::classByProgId("VexRoam.VxrApplication")->busName, "com.vexmoor.VexRoam");
    EXPECT_EQ(automation::classByProgId("TyrServer.Tyr.2"), nullptr);
    EXPECT_EQ(automation::classByProgId("Excel.Application"), nullptr);
}

// One slash or one dash must be followed by the whole switch word. So "--Embedding", a bare "/", a
// word without prefix and "/RegServerX" all give None, as does a document name.
TEST(CommandLine, SwitchesInAnyCaseWithSlashOrDash)
{
    struct Case {
        const char *arg;
        Switch expected;
    } cases[] = {{"/RegServer", Switch::RegServer},   {"-regserver", Switch::RegServer},
                 {"/UNREGSERVER", Switch::UnregServer}, {"-Embedding", Switch::Embedding},
                 {"/automation", Switch::Automation}, {"RegServer", Switch::None},
                 {"--Embedding", Switch::None},       {"/", Switch::None},
                 {"/RegServerX", Switch::None},       {"file.vxr", Switch::None}};
    for (const Case &c : cases)
        EXPECT_EQ(automation::switchOf(c.arg), c.expected) << c.arg;
}

TEST(ClientTracker, ReportsWhenTheLastClientLeavesTheBus)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    automation::ClientTracker tracker;
    int gone = 0;
    int added = 0;
    QObject::connect(&tracker, &automation::ClientTracker::lastClientGone, [&gone] { ++gone; });
    QObject::connect(&tracker, &automation::ClientTracker::clientAdded, [&added] { ++added; });
    // Turns the event loop until the signal count is reached or five seconds pass. The final test
    // is for equality, so one signal too many fails as well as one too few.
    auto waitForGone = [&gone](int count) {
        QElapsedTimer t;
        t.start();
        while (gone < count && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return gone == count;
    };

    // The unique bus names are kept outside the block because they are needed after the connection
    // handles have gone.
    QString a, b;
    {
        // The connections close only when no QDBusConnection refers to them any more.
        QDBusConnection ca = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "client-a");
        QDBusConnection cb = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "client-b");
        ASSERT_TRUE(ca.isConnected() && cb.isConnected());
        a = ca.baseService();
        b = cb.baseService();
    }
    // Client a is noted twice but counted and announced once. Its repeated call does not make it
    // the most recent client either: that stays b, the last one newly added.
    tracker.noteCaller(a);
    tracker.noteCaller(b);
    tracker.noteCaller(a);
    EXPECT_EQ(tracker.clientCount(), 2);
    EXPECT_EQ(added, 2);
    EXPECT_EQ(tracker.mostRecentClient(), b);

    // The count has to fall from 2 to 1 without lastClientGone, because b is still connected. Only
    // the departure of b may raise the signal.
    QDBusConnection::disconnectFromBus("client-a");
    QElapsedTimer t;
    t.start();
    while (tracker.clientCount() > 1 && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(tracker.clientCount(), 1);
    EXPECT_EQ(gone, 0);

    QDBusConnection::disconnectFromBus("client-b");
    EXPECT_TRUE(waitForGone(1));
    EXPECT_EQ(tracker.clientCount(), 0);

    // A caller that has already gone is dropped at once.
    tracker.noteCaller(":1.999999");
    // The total rises from 1 to 2, which shows that the signal is raised again each time the
    // tracker becomes empty, not just the first time.
    EXPECT_TRUE(waitForGone(2));
    EXPECT_EQ(tracker.clientCount(), 0);
}
