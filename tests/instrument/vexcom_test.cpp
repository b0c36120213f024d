// The instrument-server client against the simulated server with injected faults.

#include "instrument/vexinstrument.h"
#include "platform/ui/ui.h"
#include "platform/vexsrv/vexsrvworld.h"
#include "support/scopedprompter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace instrument;

using vexsrvtest::WorldScope;

namespace {

// Drives a CVexInstrument client against the simulated server and checks its replies, the errors
// and messages it keeps, and the calls it sends. A test opens a WorldScope first, then creates the
// client. Most then install a FaultPlan under the instrument's id, after the client has connected,
// and may read the server's CommandLog for that id to see how often a command was sent and what
// came between. The remaining tests swap the server factory or use only the client's tags.
const std::string kVex575 = "vex575-file";

// The id inside the braces is the key that SetFaults and CommandLog take. The "vex575.usb" prefix
// stays the same for other ids: "vex407-meter" gives "vex575.usb,{instrument=vex407-meter}".
std::string Connection(const std::string &id)
{
    return "vex575.usb,{instrument=" + id + "}";
}

TEST(VexComRetries, FailsTwiceThenAnswers)
{
    WorldScope world;
    CVexInstrument instrument(Connection(kVex575));
    EXPECT_EQ(instrument.GetConnection(), Connection(kVex575));
    EXPECT_EQ(instrument.GetMessages(), "Connected to vex575 3001234 (vex575-file)");
    vexsrv::FaultPlan plan;
    plan.command = "getver";
    plan.failCount = 2;
    vexsrv::SetFaults(kVex575, plan);

    EXPECT_EQ(instrument.Command("getver"), "Version: 2.31");
    // Attempt 1: the call fails, a new server is connected with the stored text and the resend
    // fails too; attempt 2 answers. Then the two diagnostic calls.
    const std::vector<std::string> expected = {
        "getver", "SetConnection " + Connection(kVex575), "getver", "getver", "GetErrors", "GetMsg"};
    const std::vector<std::string> log = vexsrv::CommandLog(kVex575);
    // Stops the test on a short log, because the next line steps back six entries from its end.
    // Only the tail is compared, so earlier calls do not matter.
    ASSERT_GE(log.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(log.end() - static_cast<long>(expected.size()), log.end()), expected);
}

TEST(VexComRetries, ThreeAttemptsPerCommand)
{
    WorldScope world;
    CVexInstrument instrument(Connection(kVex575));
    vexsrv::FaultPlan plan;
    plan.command = "getid";
    // More than the 12 sends that both rounds make, so the fault never runs out.
    plan.failCount = 100;
    vexsrv::ClearFaults(); // the log starts here
    vexsrv::SetFaults(kVex575, plan);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(instrument.Command("getid"), ""); // no reply after three failed attempts
        const auto log = vexsrv::CommandLog(kVex575);
        // Each attempt sends the command twice, before and after reconnecting, so three attempts
        // add 6: 6 after the first round, 12 after the second. The second round shows that every
        // command gets its three attempts anew.
        EXPECT_EQ(std::count(log.begin(), log.end(), "getid"), 6 * (round + 1));
    }
}

TEST(VexComRetries, DroppedConnectionComesBackWithTheStoredText)
{
    WorldScope world;
    CVexInstrument instrument(Connection("vex412-meter"));
    instrument.SetConnection("vex412.com1,{instrument=vex412-meter}");
    vexsrv::FaultPlan plan;
    plan.dropAfter = 0;
    vexsrv::SetFaults("vex412-meter", plan);
    EXPECT_EQ(instrument.Command("GetRunningStatus"), "Running");
    const auto log = vexsrv::CommandLog("vex412-meter");
    EXPECT_NE(std::find(log.begin(), log.end(), "SetConnection vex412.com1,{instrument=vex412-meter}"),
              log.end());
    // The recovered connection stays usable for later commands.
    EXPECT_EQ(instrument.Command("getid"), "VEX412");
}

TEST(VexComRetries, ReconnectRefusedEndsTheCommandWithItsReply)
{
    WorldScope world;
    CVexInstrument instrument(Connection(kVex575));
    vexsrv::FaultPlan plan;
    plan.failCount = 1;
    plan.answer = "CANCELED"; // every later call, the reconnect's too, answers this
    vexsrv::SetFaults(kVex575, plan);
    EXPECT_EQ(instrument.Command("getver"), "CANCELED");
    const auto log = vexsrv::CommandLog(kVex575);
    EXPECT_EQ(std::count(log.begin(), log.end(), "getver"), 1); // no resend, no further attempt
}

TEST(VexComReplies, ErrorsAndMessagesAreCollected)
{
    WorldScope world;
    CVexInstrument instrument(Connection(kVex575));
    EXPECT_EQ(instrument.Command("frobnicate"), "ERROR");
    EXPECT_EQ(instrument.GetErrors(), "Unknown command \"frobnicate\"");
    // The "Connected to" message from construction is gone: a command replaces the messages
    // instead of adding to them.
    EXPECT_EQ(instrument.GetMessages(), "");
    EXPECT_EQ(instrument.Command("Start"), "OK");
    EXPECT_EQ(instrument.GetErrors(), ""); // "OK" empties it
    EXPECT_EQ(instrument.GetMessages(), "Measurement started");
}

TEST(VexComReplies, WaitReplyTellsNoReplyFromAnEmptyOne)
{
    WorldScope world;
    CVexInstrument instrument(Connection("vex407-meter")); // it has no setup: empty reply
    vexsrv::FaultPlan plan;
    plan.command = "SaveSetupToString";
    plan.hold = true;
    vexsrv::SetFaults("vex407-meter", plan);
    instrument.PostCommand("SaveSetupToString");
    // A non-empty start value shows that a wait without a reply leaves the string alone.
    std::string reply = "unchanged";
    EXPECT_FALSE(instrument.WaitReply(10, reply)); // bounded: the server holds the reply
    EXPECT_EQ(reply, "unchanged");
    vexsrv::ReleaseHeldReplies("vex407-meter");
    // The earlier wait that ran out did not give up the command. True with an empty string means
    // an empty reply; false means none.
    EXPECT_TRUE(instrument.WaitReply(-1, reply));
    EXPECT_EQ(reply, "");
    EXPECT_FALSE(instrument.WaitReply(10, reply)); // the reply was taken once
}

TEST(VexComReplies, ServerThatCannotStart)
{
    WorldScope world;
    const vexhaul::test::ScopedPrompter boxes;
    // Atomic, so the count holds even if the factory runs on another thread.
    std::atomic<int> made{0};
    vexsrv::SetServerFactory([&made]() -> std::unique_ptr<vexsrv::IVexServer> {
        ++made;
        return nullptr;
    });
    {
        CVexInstrument instrument;
        EXPECT_EQ(instrument.Command("getver"), "Error starting VexServer");
        EXPECT_EQ(instrument.GetErrors(), "");
        EXPECT_EQ(instrument.Command("getver"), "Error starting VexServer");
        EXPECT_EQ(made, 2); // every request tries again
    }
    // The factory refers to the local counter, so it is replaced before that goes out of scope.
    vexsrv::SetServerFactory({});
    EXPECT_EQ(boxes->texts(),
              (std::vector<std::string>{"Error starting VexServer", "Error starting VexServer"}));
}

TEST(VexComReplies, DestructionWaitsForTheCommandUnderWay)
{
    WorldScope world;
    auto instrument = std::make_unique<CVexInstrument>(Connection(kVex575));
    vexsrv::FaultPlan plan;
    plan.command = "getid";
    plan.hold = true;
    vexsrv::SetFaults(kVex575, plan);
    std::string reply;
    std::thread poller([&] { reply = instrument->Command("getid"); });
    // Waits until the command has reached the server, so destruction cannot get ahead of it.
    while (vexsrv::CommandLog(kVex575).back() != "getid")
        std::this_thread::yield();
    // The destructor queues behind the held command; a destroyed client under the poller would
    // show as a use after free.
    std::thread destroyer([&] { instrument.reset(); });
    // Without the release the poller would keep waiting for its reply, and both joins with it.
    vexsrv::ReleaseHeldReplies(kVex575);
    destroyer.join();
    poller.join();
    EXPECT_EQ(reply, "VEX575_FILE");
}

TEST(VexInstrumentTags, ReplaceAndRemove)
{
    // Counts through a reference, so the number outlives the tag objects.
    struct Counted : CTagObject {
        explicit Counted(int &deaths) : m_Deaths(deaths) {}
        ~Counted() override { ++m_Deaths; }
        int &m_Deaths;
    };
    WorldScope world;
    int deaths = 0;
    {
        CVexInstrument instrument; // an empty connection sends nothing
        EXPECT_TRUE(vexsrv::CommandLog(kVex575).empty());
        instrument.SetTag("survey", std::make_unique<Counted>(deaths));
        instrument.SetTag("survey", std::make_unique<Counted>(deaths));
        // Setting a name again destroys the object it held.
        EXPECT_EQ(deaths, 1);
        EXPECT_TRUE(instrument.HasTag("survey"));
        instrument.RemoveTag("missing");
        instrument.RemoveTag("survey");
        EXPECT_EQ(deaths, 2);
        EXPECT_FALSE(instrument.HasTag("survey"));
        // Left in place, so that the client's own destruction accounts for the third death.
        instrument.SetTag("survey", std::make_unique<Counted>(deaths));
    }
    EXPECT_EQ(deaths, 3);
}

} // namespace
