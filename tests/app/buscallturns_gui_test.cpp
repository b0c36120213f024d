// One client's long call (a conversion of many files) does not hold the other clients: their
// reads are answered at once while it runs, and their other calls wait their turn and are
// answered in the order they came, after it.
#include "apptest_helper.h"
#include "common/listtext.h"
#include "platform/measreader/measbuilder.h"
#include "support/busclient.h"
#include "support/privatebus.h"
#include "support/programrun.h"
#include "support/temptree.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using vexhaul::test::PrivateBus;
using vexhaul::test::RunProgram;
using vexhaul::test::TempTree;
using vexhaul::test::WaitFor;
using vexhaul::test::worldOf;

namespace {

const QString kService = "com.vexmoor.VexRoam";
const QString kAppPath = "/Application";
const QString kAppInterface = "com.vexmoor.VexRoam.Application";
const QString kProperties = "org.freedesktop.DBus.Properties";

/// Files in the long call: enough that converting them takes seconds.
constexpr int kLongCallFiles = 3000;
/// How long a read may take while the long call runs.
constexpr int kReadBoundMs = 2000;
/// How long the long call itself may take.
constexpr int kLongCallMs = 600000;

/// A client of the program on the test's private bus that can also start a call and go on.
class Client : public vexhaul::test::BusClient {
public:
    Client(const QString &address, const QString &name)
        : BusClient(address, name, kService), m_connection(QDBusConnection::connectToBus(address, name))
    {
    }

    QDBusPendingCall start(const QString &interface, const QString &member, const QList<QVariant> &args)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(kService, kAppPath, interface, member);
        message.setArguments(args);
        return m_connection.asyncCall(message, kLongCallMs);
    }
    QDBusPendingCall startConversion(const std::string &files)
    {
        return start(kAppInterface, "ConverFile",
                     {QString::fromStdString(files), QStringLiteral("report,text")});
    }
    QDBusPendingCall startPut(const QString &name, const QString &value)
    {
        return start(kProperties, "Set", {kAppInterface, name, QVariant::fromValue(QDBusVariant(value))});
    }
    /// A read with the bound of a read; the reply, or the error of a read that took longer.
    QDBusMessage read(const QString &member, const QList<QVariant> &args = {})
    {
        const bool isProperty = member == "Get";
        return call(kAppPath, isProperty ? kProperties : kAppInterface, member, args, kReadBoundMs);
    }
    QString separator()
    {
        const QDBusMessage reply = read("Get", {kAppInterface, "Separator"});
        return reply.arguments().isEmpty()
                   ? QString("<no answer>")
                   : reply.arguments().first().value<QDBusVariant>().variant().toString();
    }
    QString lastResult()
    {
        const QDBusMessage reply = read("LastResult");
        return reply.arguments().isEmpty() ? QString("<no answer>") : reply.arguments().first().toString();
    }

private:
    QDBusConnection m_connection;
};

/// Writes @p count level measurements of one internal name into @p folder and returns their
/// list text: their outputs share names, as copies of one measurement's do.
std::string writeMeasurements(const std::string &folder, int count)
{
    measreader::MeasFile file;
    file.info.instrumentType = 12;
    file.info.names = {"Harbour", "North gate", "0001"};
    file.addChannel(1).addObject(0).broadband(CFunction(5, 0, 2), {61.5f});
    CMultiArray list;
    for (int i = 0; i < count; ++i) {
        const std::string path = folder + "/m" + std::to_string(i) + ".vbf";
        file.write(path);
        list.Add(EscapeListText(path));
    }
    return list.ToString();
}

/// The names in @p tree's folder @p relative that are no measurement (the outputs).
std::vector<std::string> outputsIn(const TempTree &tree, const std::string &relative)
{
    std::vector<std::string> outputs;
    for (const std::string &name : tree.list(relative))
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".vbf") != 0)
            outputs.push_back(name);
    return outputs;
}

class BusCallTurns : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(RunProgram(VEXROAM_EXE, {"-RegServer"}, m_world).code, 0);
        m_files = writeMeasurements(m_tree.mkdir("many"), kLongCallFiles);
        m_bus = std::make_unique<PrivateBus>(m_tree, m_world);
        ASSERT_TRUE(m_bus->isRunning());
        m_long = std::make_unique<Client>(m_bus->address(), "long-call");
        m_other = std::make_unique<Client>(m_bus->address(), "other");
        // Starts the program.
        const QDBusMessage put =
            m_long->call(kAppPath, kProperties, "Set",
                         {kAppInterface, "Separator", QVariant::fromValue(QDBusVariant("Semicolon"))});
        ASSERT_EQ(put.type(), QDBusMessage::ReplyMessage) << put.errorMessage().toStdString();
    }
    void TearDown() override
    {
        m_other.reset();
        m_long.reset();
        m_bus.reset();
    }

    /// Starts the long conversion of @p files and waits until its first outputs are written.
    QDBusPendingCall startLongCall(const std::string &files)
    {
        QDBusPendingCall call = m_long->startConversion(files);
        EXPECT_TRUE(WaitFor([&] { return !outputsIn(m_tree, "many").empty() || call.isFinished(); }, 120000));
        EXPECT_FALSE(call.isFinished()) << "the long call ended before the other clients called";
        return call;
    }

    TempTree m_tree;
    std::map<std::string, std::string> m_world = worldOf(m_tree);
    std::string m_files;
    std::unique_ptr<PrivateBus> m_bus;
    std::unique_ptr<Client> m_long;
    std::unique_ptr<Client> m_other;
};

} // namespace

// While the long call runs, another client's reads are answered within the bound. They count as
// made before the long call: the last result text they read and reset is the one the calls
// before it left, and the long call's own message is there for its client afterwards.
TEST_F(BusCallTurns, ReadsAreAnsweredWhileALongConversionRuns)
{
    // The text the calls before the long one leave.
    const std::string before = m_tree.path("before.vbf");
    ASSERT_EQ(
        m_other->call(kAppPath, kAppInterface, "ConverFile", {QString::fromStdString(before), "report,text"})
            .type(),
        QDBusMessage::ReplyMessage);
    // The long call's own message comes from its first element.
    const std::string during = m_tree.path("during.vbf");
    QDBusPendingCall longCall = startLongCall(EscapeListText(during) + "," + m_files);

    struct Read {
        const char *what;
        std::function<QString()> read;
        QString expected;
    };
    const Read reads[] = {
        {"LastResult", [&] { return m_other->lastResult(); },
         QString::fromStdString("Cannot convert " + before + ": there is no such file.")},
        {"LastResult again", [&] { return m_other->lastResult(); }, "OK"},
        {"Separator", [&] { return m_other->separator(); }, "Semicolon"},
    };
    for (const Read &read : reads) {
        SCOPED_TRACE(read.what);
        QElapsedTimer took;
        took.start();
        const QString value = read.read();
        EXPECT_LT(took.elapsed(), kReadBoundMs);
        EXPECT_FALSE(longCall.isFinished()) << "the read was answered only after the long call";
        EXPECT_EQ(value.toStdString(), read.expected.toStdString());
    }

    ASSERT_TRUE(WaitFor([&] { return longCall.isFinished(); }, kLongCallMs));
    EXPECT_FALSE(longCall.isError()) << longCall.error().message().toStdString();
    const QString message = m_long->lastResult();
    EXPECT_NE(message.indexOf("during.vbf"), -1) << message.toStdString();
}

// Calls that do work wait their turn: a put and a conversion made while the long call runs are
// answered after it, in the order they came; the long call's outputs all have the separator it
// began with, the later conversion's the separator put before it.
TEST_F(BusCallTurns, OtherWorkWaitsItsTurnInOrder)
{
    QDBusPendingCall longCall = startLongCall(m_files);
    const std::string later = m_tree.mkdir("later") + "/m.vbf";
    measreader::MeasFile file;
    file.info.instrumentType = 12;
    file.info.names = {"Quay", "", ""};
    file.addChannel(1).addObject(0).broadband(CFunction(5, 0, 2), {48.5f});
    file.write(later);

    QDBusPendingCall put = m_other->startPut("Separator", "Comma");
    QDBusPendingCall conversion = m_other->startConversion(EscapeListText(later));
    // The put has not been made meanwhile: a third client still reads the separator the long
    // call began with.
    Client reader(m_bus->address(), "reader");
    EXPECT_EQ(reader.separator().toStdString(), "Semicolon");
    EXPECT_FALSE(longCall.isFinished()) << "the read was answered only after the long call";

    ASSERT_TRUE(WaitFor([&] { return conversion.isFinished(); }, kLongCallMs));
    ASSERT_TRUE(longCall.isFinished());
    ASSERT_TRUE(put.isFinished());
    EXPECT_FALSE(longCall.isError()) << longCall.error().message().toStdString();
    EXPECT_FALSE(put.isError()) << put.error().message().toStdString();
    ASSERT_FALSE(conversion.isError()) << conversion.error().message().toStdString();
    EXPECT_EQ(reader.separator().toStdString(), "Comma");

    // Row 1 of a text sheet names its separator.
    const std::vector<std::string> outputs = outputsIn(m_tree, "many");
    ASSERT_FALSE(outputs.empty());
    for (const std::string &name : {outputs.front(), outputs.back()}) {
        SCOPED_TRACE(name);
        const std::string text = TempTree::read(m_tree.path("many/" + name));
        EXPECT_EQ(text.substr(0, text.find('\n')).find(','), std::string::npos) << text.substr(0, 80);
    }
    const std::vector<std::string> laterOutputs = outputsIn(m_tree, "later");
    ASSERT_FALSE(laterOutputs.empty());
    const std::string laterText = TempTree::read(m_tree.path("later/" + laterOutputs.front()));
    EXPECT_NE(laterText.find(','), std::string::npos) << laterText.substr(0, 80);
}

// A client's own calls take effect in the order it sent them: the long call's client reads the
// last result text while its own call runs, without waiting for it, and gets the text its call
// leaves, while another client's read is answered at once.
TEST_F(BusCallTurns, AClientsReadWaitsBehindItsOwnRunningCall)
{
    const std::string during = m_tree.path("during.vbf");
    QDBusPendingCall longCall = startLongCall(EscapeListText(during) + "," + m_files);
    QDBusPendingCall ownRead = m_long->start(kAppInterface, "LastResult", {});

    EXPECT_EQ(m_other->separator().toStdString(), "Semicolon");
    EXPECT_FALSE(longCall.isFinished()) << "the read was answered only after the long call";

    ASSERT_TRUE(WaitFor([&] { return ownRead.isFinished(); }, kLongCallMs));
    ASSERT_TRUE(longCall.isFinished());
    EXPECT_FALSE(longCall.isError()) << longCall.error().message().toStdString();
    ASSERT_FALSE(ownRead.isError()) << ownRead.error().message().toStdString();
    const QString message = ownRead.reply().arguments().value(0).toString();
    EXPECT_NE(message.indexOf("during.vbf"), -1) << message.toStdString();
}

// While the long call runs, a client sends a put, a read, a conversion and a read without
// waiting: each read waits behind the calls its client sent before it and gives what they
// left, while a third client's read is answered at once with what stood before.
TEST_F(BusCallTurns, AClientsReadsWaitBehindItsOwnWaitingCalls)
{
    QDBusPendingCall longCall = startLongCall(m_files);
    const std::string missing = m_tree.path("missing.vbf");
    QDBusPendingCall put = m_other->startPut("Separator", "Comma");
    QDBusPendingCall ownSeparator = m_other->start(kProperties, "Get", {kAppInterface, "Separator"});
    QDBusPendingCall conversion = m_other->startConversion(EscapeListText(missing));
    QDBusPendingCall ownLastResult = m_other->start(kAppInterface, "LastResult", {});

    Client reader(m_bus->address(), "reader");
    EXPECT_EQ(reader.separator().toStdString(), "Semicolon");
    EXPECT_FALSE(longCall.isFinished()) << "the read was answered only after the long call";

    ASSERT_TRUE(WaitFor([&] { return ownLastResult.isFinished(); }, kLongCallMs));
    ASSERT_TRUE(longCall.isFinished());
    EXPECT_FALSE(longCall.isError()) << longCall.error().message().toStdString();
    EXPECT_FALSE(put.isError()) << put.error().message().toStdString();
    ASSERT_TRUE(ownSeparator.isFinished());
    ASSERT_FALSE(ownSeparator.isError()) << ownSeparator.error().message().toStdString();
    EXPECT_EQ(
        ownSeparator.reply().arguments().value(0).value<QDBusVariant>().variant().toString().toStdString(),
        "Comma");
    EXPECT_FALSE(conversion.isError()) << conversion.error().message().toStdString();
    ASSERT_FALSE(ownLastResult.isError()) << ownLastResult.error().message().toStdString();
    EXPECT_EQ(ownLastResult.reply().arguments().value(0).toString().toStdString(),
              "Cannot convert " + missing + ": there is no such file.");
}
