// A script and the user share one running VexRoam: a copy the bus started keeps its boxes off
// the user's screen while its window is hidden, a second start never changes the last result
// text a script reads, and a second start that meets the copy in a script's long call tells the
// user at once, while the copy alone opens the template once it is free. Each runs the real
// program on a private session bus.
#include "apptest_helper.h"
#include "browser/templates/connectiontemplate.h"
#include "platform/measreader/measbuilder.h"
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

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <sys/types.h>
#include <unistd.h>

using browser::WriteConnectionTemplate;
using vexhaul::test::BusClient;
using vexhaul::test::PrivateBus;
using vexhaul::test::TempTree;
using vexhaul::test::WaitFor;
using vexhaul::test::worldOf;

namespace {

const QString kService = "com.vexmoor.VexRoam";
const QString kInterface = "com.vexmoor.VexRoam.Application";

/// A level measurement whose internal name is @p tag.
void writeTagged(const std::string &path, const std::string &tag)
{
    measreader::MeasFile file;
    file.info.instrumentType = 7;
    file.info.mode = 1;
    file.info.names = {tag, "", ""};
    file.addChannel(1).addObject(0, 1, 0).broadband(CFunction(5, 0, 2), {55.5f});
    file.write(path);
}

/// The text of a reply's first argument (empty for an error or no argument).
std::string textOf(const QDBusMessage &reply)
{
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
               ? reply.arguments().first().toString().toStdString()
               : std::string();
}

/// An X server of the test's own, so the program has a display as in a desktop session.
class OwnDisplay {
public:
    OwnDisplay()
    {
        if (!std::filesystem::exists("/usr/bin/Xvfb"))
            return;
        for (int tries = 0; tries < 20 && m_name.isEmpty(); ++tries) {
            const int number = 200 + static_cast<int>((::getpid() + tries * 37) % 700);
            if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)))
                continue;
            m_server.start("/usr/bin/Xvfb", {QString(":%1").arg(number), "-screen", "0", "1600x1000x24",
                                             "-nolisten", "tcp"});
            if (!m_server.waitForStarted(30000))
                return;
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
            if (WaitFor([&] { return std::filesystem::exists(socket) || m_server.state() != QProcess::Running; },
                        30000) &&
                m_server.state() == QProcess::Running)
                m_name = QString(":%1").arg(number);
            else {
                m_server.kill();
                m_server.waitForFinished(10000);
            }
        }
    }
    ~OwnDisplay()
    {
        m_server.terminate();
        if (!m_server.waitForFinished(10000)) {
            m_server.kill();
            m_server.waitForFinished(10000);
        }
    }
    const QString &name() const { return m_name; }

private:
    QProcess m_server;
    QString m_name;
};

/// VexRoam started by a user (a second start) with @p arguments in @p world on the bus at
/// @p address, offscreen.
void startByUser(QProcess &process, const QStringList &arguments, const std::map<std::string, std::string> &world,
                 const QString &address)
{
    QProcessEnvironment env = vexhaul::test::ProgramEnvironment(world);
    env.insert("DBUS_SESSION_BUS_ADDRESS", address);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(VEXROAM_EXE, arguments);
}

class ScriptAndUser : public testing::Test {
protected:
    void SetUp() override
    {
        m_world = worldOf(tree);
        ASSERT_EQ(vexhaul::test::RunProgram(VEXROAM_EXE, {"-RegServer"}, m_world).code, 0);
    }
    void startBus(const std::map<std::string, std::string> &extra = {})
    {
        std::map<std::string, std::string> environment = m_world;
        environment.insert(extra.begin(), extra.end());
        m_bus = std::make_unique<PrivateBus>(tree, environment);
        ASSERT_TRUE(m_bus->isRunning());
        m_script = std::make_unique<BusClient>(m_bus->address(), "user-script", kService);
    }
    void TearDown() override
    {
        m_script.reset();
        m_bus.reset();
    }
    std::string call(const QString &member, const QList<QVariant> &args = {})
    {
        const QDBusMessage reply = m_script->call("/Application", kInterface, member, args, 120000);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return textOf(reply);
    }
    std::string logText() const { return TempTree::read(m_world.at("XDG_STATE_HOME") + "/VexHaul/VexHaul.log"); }
    /// A second start of the program with @p file, which must end on its own within @p limitMs.
    void secondStart(const std::string &file, int limitMs, std::string *output = nullptr)
    {
        QProcess second;
        startByUser(second, {QString::fromStdString(file)}, m_world, m_bus->address());
        const bool ended = second.waitForFinished(limitMs);
        EXPECT_TRUE(ended) << "the second start did not hand its file over within " << limitMs << " ms";
        if (ended) {
            EXPECT_EQ(second.exitCode(), 0);
        }
        if (output)
            *output = second.readAll().toStdString();
        if (!ended) {
            second.kill();
            second.waitForFinished(10000);
        }
    }

    TempTree tree;
    std::map<std::string, std::string> m_world;
    std::unique_ptr<PrivateBus> m_bus;
    std::unique_ptr<BusClient> m_script;
};

} // namespace

// A hidden copy in a desktop session (a display of its own here) answers its boxes headless:
// each box's text is in the log with its answer at once, no box waits on the screen for
// someone to close it; the stored connections' report too.
TEST_F(ScriptAndUser, AHiddenCopyWithADisplayAnswersEveryBoxHeadless)
{
    OwnDisplay display;
    if (display.name().isEmpty())
        GTEST_SKIP() << "no X server for the test";
    startBus({{"DISPLAY", display.name().toStdString()}, {"QT_QPA_PLATFORM", "xcb"}});
    const std::string missing = tree.path("missing.vbf");
    EXPECT_EQ(call("ConverFile", {QString::fromStdString(missing), "convert,text"}), "");
    EXPECT_NE(call("LastResult").find("missing.vbf"), std::string::npos);
    const std::string site = tree.path("site.vxr");
    ASSERT_TRUE(WriteConnectionTemplate(site, {"vex412.com1,{instrument=away}"}));
    call("OpenDocument", {QString::fromStdString(site)});

    // Each box is answered as soon as it comes: its answer follows it in the log.
    const auto answered = [this](const std::string &text) {
        const std::string log = logText();
        const std::size_t box = log.find(text);
        return box != std::string::npos && log.find("answer OK", box) != std::string::npos;
    };
    EXPECT_TRUE(WaitFor([&] { return answered("missing.vbf"); }, 30000)) << logText();
    EXPECT_TRUE(WaitFor([&] { return answered("Connection not established"); }, 60000)) << logText();
    EXPECT_EQ(call("LastResult"), "OK") << "the stored connections' report is not a call's result";
}

// The hand-over of a second start is the user's: the script's last result text stays what the
// script's own call left, failure or success, whatever the hand-over meets.
TEST_F(ScriptAndUser, AHandOverLeavesTheScriptsLastResult)
{
    startBus();
    const std::string meas = tree.mkdir("meas");
    writeTagged(meas + "/m.vbf", "Level");
    const std::string site = tree.path("site.vxr");
    ASSERT_TRUE(WriteConnectionTemplate(site, {}));
    const std::string notATemplate = tree.write("notes.vxr", "just text\n");

    // A failed call, then the user opens a template.
    EXPECT_EQ(call("ConverFile", {QString::fromStdString(meas + "/missing.vbf"), "convert,text"}), "");
    secondStart(site, 60000);
    const std::string failure = call("LastResult");
    EXPECT_NE(failure.find("missing.vbf"), std::string::npos) << failure;

    // A successful call, then the user double-clicks a file that is no template.
    EXPECT_NE(call("ConverFile", {QString::fromStdString(meas + "/m.vbf"), "convert,text"}), "");
    secondStart(notATemplate, 60000);
    EXPECT_EQ(call("LastResult"), "OK");
    // The program took both files: it shows the template and said why the other failed.
    EXPECT_TRUE(WaitFor([&] { return logText().find("notes.vxr") != std::string::npos; }, 30000));
}

// A script's long call holds the copy (stopped here, as a long conversion holds its thread):
// the second start tells the user at once that the program is busy and ends; the copy opens
// the template once it is free, and only it.
TEST_F(ScriptAndUser, ASecondStartBesideALongCallIsToldAndTheCopyOpensTheTemplateOnce)
{
    startBus();
    EXPECT_EQ(call("LastResult"), "OK"); // the bus starts the copy
    const QDBusMessage pidReply = QDBusConnection::connectToBus(m_bus->address(), "pid-asker")
                                      .interface()
                                      ->call("GetConnectionUnixProcessID", kService);
    QDBusConnection::disconnectFromBus("pid-asker");
    ASSERT_EQ(pidReply.type(), QDBusMessage::ReplyMessage);
    const pid_t copy = static_cast<pid_t>(pidReply.arguments().first().toUInt());
    ASSERT_GT(copy, 0);
    const std::string site = tree.path("site.vxr");
    ASSERT_TRUE(WriteConnectionTemplate(site, {}));

    ASSERT_EQ(::kill(copy, SIGSTOP), 0);
    QElapsedTimer took;
    took.start();
    std::string output;
    secondStart(site, 20000, &output);
    ASSERT_EQ(::kill(copy, SIGCONT), 0);
    EXPECT_LT(took.elapsed(), 20000);
    EXPECT_NE(output.find("busy"), std::string::npos) << output;

    // Once free, the copy opens the template: its one document is there, and shown.
    EXPECT_TRUE(WaitFor(
        [&] {
            const QDBusMessage reply =
                m_script->call("/Application", kInterface, "Document", {QString("1")}, 60000);
            return reply.type() == QDBusMessage::ReplyMessage;
        },
        60000));
    const QDBusMessage second = m_script->call("/Application", kInterface, "Document", {QString("2")}, 60000);
    EXPECT_EQ(second.type(), QDBusMessage::ErrorMessage) << "the template was opened twice";
}

// Each call's client leaves after its answer, so the copy it started ends as the next call
// comes: that call is answered by the ending copy or starts a new one, never refused for a
// missing object or left without an answer.
TEST_F(ScriptAndUser, CallsAroundTheEndOfACopyAreAllAnswered)
{
    startBus();
    m_script.reset(); // only the short clients below
    EXPECT_EQ(vexhaul::test::CallsAcrossEnds(m_bus->address(), kService, "/Application", kInterface, "LastResult", 12),
              std::vector<std::string>{});
}
