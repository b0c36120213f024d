// A connection attempt against the scripted chooser and the simulated server: the request the
// chooser is offered, cancel, the wait on the timer's ticks, and answers that end the attempt.

#include "common/listtext.h"
#include "instrument/connector.h"
#include "instrument/instrumenthost.h"
#include "instrument/vexinstrument.h"
#include "platform/ui/ui.h"
#include "platform/vexsrv/vexsrvworld.h"
#include "support/scopedprompter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace instrument;

using vexsrvtest::WorldScope;

namespace {

/// Records the progress window's calls.
class ProgressLog : public InstrumentProgress {
public:
    // Only the text is recorded; the two numbers and the flag are dropped, so an expected call
    // list can't check them.
    void Show(const std::string &text, float, float, bool) override { calls.push_back("Show(" + text + ")"); }
    void SetSubText(const std::string &text) override { calls.push_back("SetSubText(" + text + ")"); }
    void SetAutoSpeed(int speed) override { calls.push_back("SetAutoSpeed(" + std::to_string(speed) + ")"); }
    // Leaves no entry, so the expected list stays the same however often the window is stepped.
    void StepIt() override {}
    std::vector<std::string> calls;
};

// The host that the connector finds through SetInstrumentHost. It hands out pointers to its own
// members, so it has to outlive the attempt. A test scripts the chooser and sets canAsk before it
// calls Begin.
class ConnectorHost : public InstrumentHost {
public:
    vexsrv::IVexSrvGUI *ConnectionChooser() override { return &chooser; }
    InstrumentProgress *Progress() override { return &progress; }
    bool CanAskUser() override { return canAsk; }
    vexsrv::ScriptedVexSrvGUI chooser;
    bool canAsk = true;
    ProgressLog progress;
};

// gtest builds a new fixture for each test, so call lists, boxes and the pending state start
// empty. The host is registered as a plain pointer, and TearDown takes it back before the members
// are destroyed.
class ConnectAttempt : public ::testing::Test {
protected:
    void SetUp() override { SetInstrumentHost(&m_host); }
    void TearDown() override { SetInstrumentHost(nullptr); }
    /// Ticks until the attempt is decided; returns the last tick and counts the waiting ones.
    InstrumentConnector::Tick TickUntilDecided(int &waiting)
    {
        InstrumentConnector::Tick tick;
        // The count goes up only on Waiting ticks, so an attempt decided on the first tick leaves
        // it at 0. The short sleep gives the server's thread time to answer. The loop has no limit
        // of its own: it ends when OnTick returns something other than Waiting.
        for (waiting = 0; (tick = m_connector.OnTick()) == InstrumentConnector::Tick::Waiting; ++waiting)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return tick;
    }

    WorldScope m_world;
    ConnectorHost m_host;
    vexhaul::test::ScopedPrompter m_prompter;
    // Declared before m_connector, which is built on it and changes it: it is true while an
    // attempt is pending and false once that is decided. Members are destroyed in reverse order,
    // so the connector goes while the flag, the prompter, the host and the world still exist.
    bool m_connecting = false;
    InstrumentConnector m_connector{m_connecting};
};

TEST_F(ConnectAttempt, TheChooserIsOfferedTheClientDescriptor)
{
    // No choice was pushed, and the scripted chooser then answers as if the user had cancelled.
    EXPECT_EQ(m_connector.Begin(""), InstrumentConnector::Started::Cancelled);
    ASSERT_EQ(m_host.chooser.calls().size(), 1u);
    const std::string call = m_host.chooser.calls()[0];
    // Skips the first 17 characters of the recorded call and takes what stands before the first
    // bar: with the bar at position 80, that is 63 characters.
    const std::string request = call.substr(17, call.find('|') - 17);
    const CMultiArray offered(request);
    ASSERT_EQ(offered.GetCount(), 2) << request;
    // Element 0 is the connection text given to Begin, here empty; the client descriptor is in
    // element 1.
    EXPECT_EQ(offered.GetAt(0).ToString(), "");
    EXPECT_NE(offered.GetAt(1).ToString().find("{\"client={vexhaul,1,5}\",interactive,modem,service}"), std::string::npos)
        << request;
    EXPECT_NE(call.find("|vex407,vex412,vex415,vex423,vex562,vex564,vex566,vex568,vex960-1,QX2044,vex575,vex955,modem|"),
              std::string::npos);
    // Cancelled: nothing pending, nothing shown, and the next Connect asks again.
    EXPECT_FALSE(m_connecting);
    EXPECT_FALSE(m_connector.HasPending());
    EXPECT_TRUE(m_host.progress.calls.empty());
    EXPECT_EQ(m_connector.Begin(""), InstrumentConnector::Started::Cancelled);
    EXPECT_EQ(m_host.chooser.calls().size(), 2u);
    // A chooser that fails counts as a cancel too, and must not leave the connecting flag set.
    m_host.chooser.setFailing(true);
    EXPECT_EQ(m_connector.Begin(""), InstrumentConnector::Started::Cancelled);
    EXPECT_FALSE(m_connecting);
}

TEST_F(ConnectAttempt, ConnectsAfterTicksWithoutAnswer)
{
    // The held reply makes the Waiting ticks below certain instead of a matter of timing. The plan
    // has to be in place before Begin, which posts the command.
    vexsrv::FaultPlan plan;
    plan.command = "setconnection";
    plan.hold = true;
    vexsrv::SetFaults("vex412-meter", plan);
    m_host.chooser.pushChoice({false, "vex412.com1,{instrument=vex412-meter}"});
    ASSERT_EQ(m_connector.Begin(""), InstrumentConnector::Started::Posted);
    EXPECT_TRUE(m_connecting);
    // A second attempt while this one is pending does nothing.
    EXPECT_EQ(m_connector.Begin(""), InstrumentConnector::Started::Busy);
    // Still one call: the busy attempt was turned away before the chooser was asked.
    EXPECT_EQ(m_host.chooser.calls().size(), 1u);

    EXPECT_EQ(m_connector.OnTick(), InstrumentConnector::Tick::Waiting);
    EXPECT_EQ(m_connector.OnTick(), InstrumentConnector::Tick::Waiting);
    vexsrv::ReleaseHeldReplies("vex412-meter");
    int waiting = 0;
    // The reply comes from another thread after the release, so the number of waiting ticks varies
    // and is not checked.
    ASSERT_EQ(TickUntilDecided(waiting), InstrumentConnector::Tick::Connected);
    EXPECT_FALSE(m_connecting);
    std::string connection;
    std::shared_ptr<CVexInstrument> instrument = m_connector.TakeConnected(connection);
    ASSERT_TRUE(instrument);
    // The caller gets the text as it was chosen; the client descriptor is added only to what is
    // sent to the server.
    EXPECT_EQ(connection, "vex412.com1,{instrument=vex412-meter}");
    EXPECT_EQ(instrument->GetConnection(), connection);
    EXPECT_TRUE(instrument->HasTag("survey"));
    EXPECT_EQ(NodeTextOf(connection), "vex412.com1");
    // The chosen connection reached the server with the client descriptor in its element 1.
    const std::string sent = vexsrv::CommandLog("vex412-meter").front();
    EXPECT_EQ(sent.rfind("setconnection vex412.com1,{instrument=vex412-meter,{\"client={vexhaul,1,5}\",", 0), 0u) << sent;
    EXPECT_EQ(m_host.progress.calls,
              (std::vector<std::string>{"Show(Initializing instrument connection)", "SetSubText()", "SetAutoSpeed(10)",
                                        "Show()"}));
    EXPECT_TRUE(m_prompter->shown().empty());
}

TEST_F(ConnectAttempt, AnyAnswerButOkEndsTheAttempt)
{
    // "Busy" is here the server's answer to the command, not the Started::Busy that Begin returns.
    for (const char *answer : {"CANCELED", "ERROR", "Busy"}) {
        SCOPED_TRACE(answer);
        vexsrv::FaultPlan plan;
        plan.command = "setconnection";
        plan.answer = answer;
        vexsrv::SetFaults("vex412-meter", plan);
        m_host.chooser.pushChoice({false, "vex412.com1,{instrument=vex412-meter}"});
        // The prompter keeps its boxes over all three rounds, so each round compares with the
        // count at its own start.
        const size_t shown = m_prompter->shown().size();
        ASSERT_EQ(m_connector.Begin(""), InstrumentConnector::Started::Posted);
        int waiting = 0;
        EXPECT_EQ(TickUntilDecided(waiting), InstrumentConnector::Tick::Failed);
        EXPECT_FALSE(m_connecting);
        EXPECT_FALSE(m_connector.HasPending());
        ASSERT_EQ(m_prompter->shown().size(), shown + 1);
        EXPECT_EQ(m_prompter->shown().back().text, "Connection not established");
        // The failed attempt is cleared, so a later tick finds nothing to do and the user isn't
        // told twice.
        EXPECT_EQ(m_connector.OnTick(), InstrumentConnector::Tick::Idle);
    }
}

TEST_F(ConnectAttempt, NobodyToAskConnectsStoredTextsWithoutTheChooser)
{
    m_host.canAsk = false; // a hidden automation server, or no display
    const std::string stored = "vex412.com1,{instrument=vex412-meter}";
    ASSERT_EQ(m_connector.Begin(stored), InstrumentConnector::Started::Posted);
    int waiting = 0;
    ASSERT_EQ(TickUntilDecided(waiting), InstrumentConnector::Tick::Connected);
    std::string connection;
    EXPECT_TRUE(m_connector.TakeConnected(connection));
    EXPECT_EQ(connection, stored);
    const std::string sent = vexsrv::CommandLog("vex412-meter").front();
    EXPECT_EQ(sent.rfind("setconnection vex412.com1,{instrument=vex412-meter,{\"client={vexhaul,1,5}\",", 0), 0u) << sent;

    // A Connect by hand ends as a cancel; a stored text naming no instrument is told.
    const std::pair<const char *, size_t> unanswerable[] = {{"", 0}, {"?", 0}, {"vex412", 1}};
    for (const auto &[request, boxes] : unanswerable) {
        SCOPED_TRACE(request);
        const size_t before = m_prompter->shown().size();
        EXPECT_EQ(m_connector.Begin(request), InstrumentConnector::Started::Cancelled);
        EXPECT_FALSE(m_connecting);
        ASSERT_EQ(m_prompter->shown().size(), before + boxes);
        if (boxes) {
            EXPECT_EQ(m_prompter->shown().back().text, "Connection not established");
        }
    }
    // Holds for the whole test, the successful connection included.
    EXPECT_TRUE(m_host.chooser.calls().empty());
}

TEST_F(ConnectAttempt, AnswerThatNeverComesEndsTheAttemptAtTheBound)
{
    // The bound is static and would carry over into later tests, so it is kept here and put back
    // once the attempt is decided.
    const std::chrono::milliseconds previous = CVexCOM::CommandTimeout();
    CVexCOM::SetCommandTimeout(std::chrono::milliseconds(1));
    vexsrv::FaultPlan plan;
    plan.command = "setconnection";
    plan.hold = true; // never released
    vexsrv::SetFaults("vex412-meter", plan);
    m_host.chooser.pushChoice({false, "vex412.com1,{instrument=vex412-meter}"});
    ASSERT_EQ(m_connector.Begin(""), InstrumentConnector::Started::Posted);
    int waiting = 0;
    EXPECT_EQ(TickUntilDecided(waiting), InstrumentConnector::Tick::Failed); // no waiting for the held call
    CVexCOM::SetCommandTimeout(previous);
    EXPECT_FALSE(m_connecting);
    EXPECT_FALSE(m_connector.HasPending());
    // Stops the test here if no box was shown, since back() on an empty vector is undefined.
    ASSERT_FALSE(m_prompter->shown().empty());
    EXPECT_EQ(m_prompter->shown().back().text, "Connection not established");
    vexsrv::ReleaseHeldReplies("vex412-meter"); // the abandoned worker ends
}

TEST(ConnectTexts, NodeTextComesFromTheFirst512Characters)
{
    // The text is 12 + 600 + 1 = 613 characters long, so a cut at 512 loses the closing brace;
    // element 0 must still be read from the unbalanced rest.
    const std::string longText = "vex575.usb,{" + std::string(600, 'x') + "}";
    EXPECT_EQ(NodeTextOf(longText), "vex575.usb");
    // Element 0 itself cut at 512 characters.
    EXPECT_EQ(NodeTextOf(std::string(600, 'a')), std::string(512, 'a'));
    // The numbers go with the client's name: vexwatch gets 2,5 where the attempts above send 1,5
    // for vexhaul.
    EXPECT_EQ(ClientDescriptor("vexwatch"), "client={vexwatch,2,5},interactive,modem,service");
    // A text without an element 1 gets the descriptor as that element, in braces of its own.
    EXPECT_EQ(WithClientDescriptor("vex412.com1", "d"), "vex412.com1,{d}");
}

} // namespace
