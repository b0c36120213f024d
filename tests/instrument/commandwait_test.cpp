// Bounded waits of the instrument client: a reply that never comes, a polling pass that gives
// way to a user's command, a posting sender's turn and its reply, destruction under a stuck
// command, and the worker's priority.

#include "instrument/vexinstrument.h"
#include "platform/ui/ui.h"
#include "platform/vexsrv/vexsrvworld.h"
#include "support/scopedprompter.h"
#include "testworld_helper.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

using namespace instrument;

using instrumenttest::ScopedCommandTimeout;
using vexsrvtest::WorldScope;

namespace {

const std::string kVex575 = "vex575-file";

std::string Connection(const std::string &id)
{
    return "vex575.usb,{instrument=" + id + "}";
}

/// Waits (bounded) until the last command that reached @p id is @p line.
bool WaitForLastSent(const std::string &id, const std::string &line)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        const std::vector<std::string> log = vexsrv::CommandLog(id);
        if (!log.empty() && log.back() == line)
            return true;
        std::this_thread::yield();
    }
    return false;
}

/// Waits (bounded) until @p condition holds.
template <typename Condition>
bool WaitUntil(Condition condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::yield();
    }
    return false;
}

TEST(CommandWait, HeldReplyEndsAtTheBoundAndTheNextCommandReconnects)
{
    WorldScope world;
    vexhaul::test::ScopedPrompter boxes;
    CVexInstrument instrument(Connection(kVex575)); // connected before the bound is lowered
    ScopedCommandTimeout bound(std::chrono::milliseconds(150));
    vexsrv::FaultPlan plan;
    plan.command = "getfilelist";
    plan.hold = true; // never answered unless released
    vexsrv::SetFaults(kVex575, plan);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(instrument.Command("getfilelist {}"), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    const std::string lost =
        "The instrument \"vex575.usb\" did not answer within 1 second; its connection is taken as lost.";
    EXPECT_EQ(instrument.GetErrors(), lost);
    EXPECT_EQ(boxes->texts(), std::vector<std::string>{lost});

    // The next command goes to a new server instance, connected again with the stored text,
    // while the stuck call is still held.
    vexsrv::SetFaults(kVex575, vexsrv::FaultPlan{});
    bound.Restore();
    EXPECT_EQ(instrument.Command("getid"), "VEX575_FILE");
    // In this order after the held request; on a busy machine a line of the abandoned worker
    // may come between them.
    const std::vector<std::string> log = vexsrv::CommandLog(kVex575);
    const std::vector<std::string> expected = {"getfilelist {}", "SetConnection " + Connection(kVex575), "getid",
                                               "GetErrors", "GetMsg"};
    auto at = log.begin();
    for (const std::string &line : expected) {
        at = std::find(at, log.end(), line);
        ASSERT_NE(at, log.end()) << line << " missing or out of order in " << testing::PrintToString(log);
        ++at;
    }
    EXPECT_EQ(instrument.GetErrors(), "");
    vexsrv::ReleaseHeldReplies(kVex575); // the abandoned worker ends
}

TEST(CommandWait, ThePollingPassTellsEachSilenceOnce)
{
    WorldScope world;
    vexhaul::test::ScopedPrompter boxes;
    CVexInstrument instrument(Connection(kVex575));
    ScopedCommandTimeout bound(std::chrono::milliseconds(150));
    vexsrv::FaultPlan plan;
    plan.command = "GetRunningStatus";
    plan.hold = true;
    vexsrv::SetFaults(kVex575, plan);
    // Passes of the polling thread, each asking once; the last reply.
    const auto passes = [&](int count) {
        std::string reply;
        std::thread pass([&] {
            BackgroundCommands background;
            for (int i = 0; i < count; ++i)
                reply = instrument.Command("GetRunningStatus");
        });
        pass.join();
        return reply;
    };

    passes(3);
    EXPECT_EQ(boxes->texts().size(), 1u) << "every pass told the same silence";

    // The instrument answers again, then falls silent once more: that is news. Answering (a
    // reconnection first) is no step to time, so it has the long bound.
    vexsrv::SetFaults(kVex575, vexsrv::FaultPlan{});
    bound.Restore();
    EXPECT_EQ(passes(1), "Idle") << "the instrument answered again";
    EXPECT_EQ(boxes->texts().size(), 1u);
    vexsrv::SetFaults(kVex575, plan);
    bound.Lower();
    passes(2);
    EXPECT_EQ(boxes->texts().size(), 2u);

    // A user's command always tells its own time-out.
    EXPECT_EQ(instrument.Command("GetRunningStatus"), "");
    EXPECT_EQ(boxes->texts().size(), 3u);
    vexsrv::ClearFaults();
    vexsrv::ReleaseHeldReplies(kVex575);
}

TEST(CommandWait, UserCommandIsServedBeforeThePassGoesOn)
{
    WorldScope world;
    CVexInstrument instrument(Connection(kVex575));
    vexsrv::FaultPlan plan;
    plan.command = "GetRunningStatus";
    plan.hold = true;
    vexsrv::SetFaults(kVex575, plan);

    std::thread pass([&] {
        BackgroundCommands background;
        instrument.Command("GetRunningStatus");
        instrument.Command("GetInstantData {A_F_SPL}");
    });
    ASSERT_TRUE(WaitForLastSent(kVex575, "GetRunningStatus"));
    std::string userReply;
    std::atomic<bool> answered{false};
    std::thread click([&] {
        userReply = instrument.Command("getver");
        answered = true;
    });
    // The pass gives way as soon as the user's command waits for its turn, so on a busy machine
    // the wait may be over before this thread looks: either sign shows the command was asked
    // while the pass held the turn. The log's order below shows who went first.
    EXPECT_TRUE(WaitUntil([&] { return instrument.SendersWaiting() == 1 || answered; }));
    vexsrv::ReleaseHeldReplies(kVex575);
    click.join();
    pass.join();
    EXPECT_EQ(userReply, "Version: 2.31");

    const std::vector<std::string> log = vexsrv::CommandLog(kVex575);
    const auto held = std::find(log.begin(), log.end(), "GetRunningStatus");
    const auto user = std::find(log.begin(), log.end(), "getver");
    const auto rest = std::find(log.begin(), log.end(), "GetInstantData {A_F_SPL}");
    ASSERT_NE(user, log.end());
    ASSERT_NE(rest, log.end());
    EXPECT_LT(held, user);
    EXPECT_LT(user, rest); // the pass waited for the user's command
}

TEST(CommandWait, APostingSendersTurnIsBounded)
{
    WorldScope world;
    CVexInstrument instrument(Connection(kVex575));
    ScopedCommandTimeout bound(std::chrono::milliseconds(100));
    // Another sender holds the turn until this one has given up.
    std::promise<void> gaveUp;
    std::promise<void> holding;
    std::thread other([&] {
        WaitResult result;
        const CVexCOM::SenderTurn turn = instrument.ExclusiveSender("getfile", result);
        EXPECT_TRUE(turn);
        holding.set_value();
        gaveUp.get_future().wait();
    });
    holding.get_future().wait();
    WaitResult result = WaitResult::Ready;
    {
        const CVexCOM::SenderTurn turn = instrument.ExclusiveSender("getfile", result);
        EXPECT_FALSE(turn);
    }
    EXPECT_EQ(result, WaitResult::TimedOut);
    gaveUp.set_value();
    other.join();

    // The turn is had once it is free; the holder's own second wait for it ends at once.
    const CVexCOM::SenderTurn turn = instrument.ExclusiveSender("getfile", result);
    ASSERT_TRUE(turn);
    EXPECT_EQ(result, WaitResult::Ready);
    const CVexCOM::SenderTurn again = instrument.ExclusiveSender("getfile", result);
    EXPECT_FALSE(again);
    EXPECT_EQ(result, WaitResult::TimedOut);
}

// A posted request's reply is awaited while its work moves on, and given up once a whole bound
// passes without that; the instrument is then served by a new worker.
TEST(CommandWait, APostedReplyIsAwaitedWhileItsWorkMovesOn)
{
    struct Case {
        const char *what;
        int movesBeforeRelease; // -1: the reply is never released
        WaitResult result;
        int asked; // at least so often when answered (a late reply is asked about once more)
    };
    const Case cases[] = {
        {"moving until answered", 3, WaitResult::Ready, 3},
        {"never moving", -1, WaitResult::TimedOut, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WorldScope world;
        vexhaul::test::ScopedPrompter boxes;
        CVexInstrument instrument(Connection(kVex575));
        ScopedCommandTimeout bound(std::chrono::milliseconds(50));
        vexsrv::FaultPlan plan;
        plan.command = "getver";
        plan.hold = true;
        vexsrv::SetFaults(kVex575, plan);
        int asked = 0;
        const auto moving = [&] {
            ++asked;
            if (c.movesBeforeRelease < 0)
                return false;
            if (asked == c.movesBeforeRelease)
                vexsrv::ReleaseHeldReplies(kVex575);
            return true;
        };
        std::string reply;
        WaitResult result;
        {
            const CVexCOM::SenderTurn turn = instrument.ExclusiveSender("getver", result);
            ASSERT_TRUE(turn);
            instrument.PostCommand("getver");
            result = instrument.CollectReply("getver", reply, moving);
        }
        EXPECT_EQ(result, c.result);
        if (c.result == WaitResult::Ready) {
            EXPECT_GE(asked, c.asked);
            EXPECT_EQ(reply, "Version: 2.31");
            EXPECT_EQ(instrument.GetErrors(), "");
        } else {
            EXPECT_EQ(asked, c.asked);
            EXPECT_EQ(instrument.GetErrors().rfind("The instrument \"vex575.usb\" did not answer within", 0), 0u);
            vexsrv::SetFaults(kVex575, vexsrv::FaultPlan{});
            bound.Restore();
            EXPECT_EQ(instrument.Command("getid"), "VEX575_FILE");
            vexsrv::ReleaseHeldReplies(kVex575); // the abandoned worker ends
        }
        EXPECT_TRUE(boxes->texts().empty()) << "the caller tells the user";
    }
}

TEST(CommandWait, DestructionUnderACommandThatNeverReturnsEnds)
{
    WorldScope world;
    vexhaul::test::ScopedPrompter boxes;
    auto instrument = std::make_unique<CVexInstrument>(Connection(kVex575));
    // Long enough that the poller's command is still held when the instrument goes, however
    // busy the machine; every step here times out.
    ScopedCommandTimeout bound(std::chrono::seconds(2));
    vexsrv::FaultPlan plan;
    plan.hold = true; // every command, the reconnect's too
    vexsrv::SetFaults(kVex575, plan);
    std::string reply = "unchanged";
    std::thread poller([&] {
        BackgroundCommands background;
        reply = instrument->Command("GetRunningStatus");
    });
    EXPECT_TRUE(WaitUntil([] { return vexsrvtest::Sent(kVex575, "GetRunningStatus"); }));
    instrument.reset(); // waits for the poller's bounded command, then for its own quit
    poller.join();
    EXPECT_EQ(reply, "");
    vexsrv::ReleaseHeldReplies(kVex575); // the abandoned workers end
}

TEST(CommandWait, WorkerRunsInTheNormalClassBelowTheCaller)
{
    struct Seen {
        std::atomic<int> policy{-1};
        std::atomic<int> nice{-100};
    };
    static Seen seen;
    class ProbeServer : public vexsrv::IVexServer {
    public:
        bool Command(std::string &reply, const std::string &) override
        {
            seen.policy = sched_getscheduler(0);
            seen.nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
            reply = "OK";
            return true;
        }
        void SetOwnerWindow(std::uintptr_t) override {}
    };
    vexsrv::SetServerFactory([] { return std::make_unique<ProbeServer>(); });
    {
        CVexInstrument instrument;
        EXPECT_EQ(instrument.Command("getver"), "OK");
    }
    vexsrv::SetServerFactory({});
    // An idle class would starve the worker whenever another process wants the core.
    EXPECT_EQ(seen.policy.load(), SCHED_OTHER);
    EXPECT_GT(seen.nice.load(), getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))));
}

} // namespace
