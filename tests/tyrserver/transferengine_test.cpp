// The transfer engine on its own, in a program with a QCoreApplication and no widgets at all: it
// takes notification packets and tells its observers by signals, and it runs an upload against
// quayfsd with its question answered through the prompter. A widget made anywhere in the engine
// would abort this program.
#include "instrument_helper.h"
#include "support/scopedprompter.h"
#include "tyrserver/bracetext.h"
#include "tyrserver/choiceprompter.h"
#include "tyrserver/engine/transferengine.h"

#include "platform/quaylink/quaylink.h"
#include "platform/ui/ui.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using tyrserver::TransferEngine;

namespace {

/// A QCoreApplication for the test, unless one runs already; never a QGuiApplication.
class HeadlessEngine : public ::testing::Test {
protected:
    // The application is made only when none is running, since Qt allows one per process. When one
    // exists already, m_App stays null and the fixture's end leaves that application alone. The
    // body may use m_Argc and m_Argv because their initializers have run by then.
    HeadlessEngine()
    {
        if (!QCoreApplication::instance())
            m_App = std::make_unique<QCoreApplication>(m_Argc, m_Argv);
    }

    /// What the engine told its observers.
    struct Told {
        // Kept in order of arrival, so the last entry is what an observer shows; an empty list
        // means that no status signal came.
        std::vector<std::string> statusLines;
        // Rebuilt from the signals alone, so it can be compared with the engine's own text.
        std::string log;
        int completions = 0;
        int linkEnds = 0;
        int fileProgress = 0;
    };

    // Call this before the engine is given work: signals emitted earlier are not recorded. The
    // lambdas hold a reference to told and run directly inside the emit.
    static void Observe(TransferEngine &engine, Told &told)
    {
        QObject::connect(&engine, &TransferEngine::statusChanged,
                         [&told](const std::string &text) { told.statusLines.push_back(text); });
        QObject::connect(&engine, &TransferEngine::logAppended,
                         [&told](const std::string &line) { told.log += "\r\n" + line; });
        QObject::connect(&engine, &TransferEngine::logReplaced, [&told](const std::string &text) { told.log = text; });
        QObject::connect(&engine, &TransferEngine::transferCompleted, [&told] { ++told.completions; });
        QObject::connect(&engine, &TransferEngine::linkEnded, [&told] { ++told.linkEnds; });
        QObject::connect(&engine, &TransferEngine::progressChanged,
                         [&told](int file, int) { told.fileProgress = file; });
    }

private:
    // QCoreApplication keeps references to argc and argv, so they must live as long as it does.
    // Declared before m_App, they are destroyed after it.
    int m_Argc = 1;
    char m_Name[16] = "engine_test";
    char *m_Argv[2] = {m_Name, nullptr};
    std::unique_ptr<QCoreApplication> m_App;
};

// Written into an outgoing packet first, then its payload is read back as a received one. The
// error travels unsigned: -63013 goes in as 4294904283 and the log shows it as -63013 again. Zero
// stands for a normal end.
Quaylink::Packet connectionDropped(uint32_t error)
{
    Quaylink::Packet p(Quaylink::PtConnectionDropped);
    p << error;
    return Quaylink::Packet::FromWire(Quaylink::PtConnectionDropped, 0, p.Payload());
}

// The identity comes back in hexadecimal at the head of the log line: 1 gives "0x1: Starting
// script...".
Quaylink::Packet scriptStarted(uint32_t identity)
{
    Quaylink::Packet p(Quaylink::PtScriptStarted);
    p << identity;
    return Quaylink::Packet::FromWire(Quaylink::PtScriptStarted, 0, p.Payload());
}

Quaylink::Packet scriptListCompleted()
{
    Quaylink::Packet p(Quaylink::PtScriptListCompleted);
    p << uint32_t(0);
    return Quaylink::Packet::FromWire(Quaylink::PtScriptListCompleted, 0, p.Payload());
}

struct NotificationCase {
    // Becomes part of the test's name, so it must be unique and hold only letters and digits.
    const char *name;
    std::vector<Quaylink::Packet> packets;
    /// The status line at the end ("" when none was set).
    const char *status;
    /// A line the log ends with.
    const char *lastLine;
    // Exact counts over all the packets; a lost link also counts as one completion, a normal end
    // as none.
    int completions;
    int linkEnds;
    bool busyAfter;
};

// googletest finds this by the argument's namespace and prints the name in place of the struct's
// raw bytes.
void PrintTo(const NotificationCase &c, std::ostream *os)
{
    *os << c.name;
}

class EngineNotifications : public HeadlessEngine, public testing::WithParamInterface<NotificationCase> {};

} // namespace

TEST_P(EngineNotifications, AreToldByStateAndSignals)
{
    const NotificationCase &c = GetParam();
    TransferEngine engine;
    Told told;
    Observe(engine, told);
    // The link starts out busy, so a false busyAfter shows that the packets freed it.
    ASSERT_TRUE(engine.Link().TryBeginRequest());
    Quaylink::PacketHandler injector(&engine, TransferEngine::kBaseMessage);
    for (const Quaylink::Packet &packet : c.packets)
        injector.Deliver(packet);
    // Handles what was posted to the engine at once, without an event loop; the checks below would
    // otherwise see the state from before the packets.
    QCoreApplication::sendPostedEvents(&engine);

    EXPECT_EQ(engine.StatusText(), c.status);
    EXPECT_EQ(told.statusLines.empty() ? std::string() : told.statusLines.back(), c.status);
    // The leading line break makes the match cover the whole last line, not just its tail.
    const std::string last = std::string("\r\n") + c.lastLine;
    // Checked first because the subtraction below is unsigned: a log of 5 characters against a
    // last line of 20 would wrap to a huge offset and substr would throw.
    ASSERT_GE(engine.LogText().size(), last.size());
    EXPECT_EQ(engine.LogText().substr(engine.LogText().size() - last.size()), last) << engine.LogText();
    EXPECT_EQ(told.log, engine.LogText());
    EXPECT_EQ(told.completions, c.completions);
    EXPECT_EQ(told.linkEnds, c.linkEnds);
    EXPECT_EQ(engine.Link().IsBusy(), c.busyAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Packets, EngineNotifications,
    testing::Values(
        NotificationCase{"ScriptStarts", {scriptStarted(0)}, "0x0: Starting script...", "0x0: Starting script...",
                         0, 0, true},
        NotificationCase{"ListCompletes", {scriptStarted(0), scriptListCompleted()}, "FINISHED",
                         "Transfer completed", 1, 0, false},
        NotificationCase{"LinkLost", {connectionDropped(uint32_t(Quaylink::ErrIo))}, "CONNECTION DROPPED",
                         "Error -63013, connection dropped", 1, 1, false},
        NotificationCase{"LinkEndsNormally", {connectionDropped(0)}, "", "Normal connection termination", 0, 1,
                         false},
        // The script worker and the link post from their own threads: a script may report its
        // start after the loss of its link, and the status line still tells the loss.
        NotificationCase{"ScriptStartsAfterItsLinkWasLost",
                         {connectionDropped(uint32_t(Quaylink::ErrIo)), scriptStarted(1)}, "CONNECTION DROPPED",
                         "0x1: Starting script...", 1, 1, false}),
    [](const testing::TestParamInfo<NotificationCase> &info) { return std::string(info.param.name); });

TEST_F(HeadlessEngine, UploadsAndAsksThroughThePrompter)
{
    vexhaul::test::FixtureInstrument instrument;
    instrument.tree().write("pc/up/new.txt", "N");
    // The folder now exists on both sides, which is what raises the question answered below.
    instrument.tree().mkdir("root/B/MEAS/up");
    vexhaul::test::Quayfsd peer(instrument);
    const vexhaul::test::ScopedPrompter prompter;

    TransferEngine engine;
    Told told;
    Observe(engine, told);
    auto choices = std::make_unique<tyrserver::ScriptedChoicePrompter>();
    // The engine takes ownership in the next line; this pointer stays usable only while the engine
    // keeps that prompter.
    tyrserver::ScriptedChoicePrompter *answers = choices.get();
    engine.Questions().SetChoicePrompter(std::move(choices));
    answers->PushChoice(3); // Transfer All

    ASSERT_EQ(engine.SetConnection(tyrserver::CtNamedPipe, instrument.socketPath()),
              "{OK},{1," + instrument.socketPath() + "}");
    // rfind with position 0 can match only at the start, so this tests the beginning of the list
    // and leaves the other drives open.
    ASSERT_EQ(engine.Catalogue().GetDriveList().rfind("{name,description,type,iconindex},{B:,", 0), 0u);
    // The test takes the link itself before starting the transfer, and the wait below ends when it
    // is released.
    ASSERT_TRUE(engine.Link().TryBeginRequest());
    EXPECT_EQ(engine.Lists().TransferFile(instrument.scratch() + "/up", "B:\\MEAS", false), "NoRetry");
    // The end of the list frees the engine.
    QElapsedTimer waited;
    waited.start();
    while (engine.Link().IsBusy() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(engine.Link().IsBusy());

    // Must hold before the first question is indexed; it also shows that one answer was enough for
    // the whole upload.
    ASSERT_EQ(answers->Asked().size(), 1u);
    EXPECT_EQ(answers->Asked()[0][0], "up exists on both");
    EXPECT_TRUE(std::filesystem::exists(instrument.root() + "/B/MEAS/up/new.txt"));
    EXPECT_EQ(engine.StatusText(), "FINISHED");
    EXPECT_EQ(told.statusLines.back(), "FINISHED");
    EXPECT_GE(told.completions, 1);
    EXPECT_EQ(told.fileProgress, 100);
    EXPECT_EQ(engine.FileProgress(), 100);
    EXPECT_NE(told.log.find("EndFileTransfer: OK"), std::string::npos) << told.log;
}
