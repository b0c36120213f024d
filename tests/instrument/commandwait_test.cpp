// Bounded waits of the instrument client: a reply that never comes, a polling pass that gives
// way to a user's command, destruction under a stuck command, and the worker's priority.

#include "instrument/vexinstrument.h"
#include "platform/ui/ui.h"
#include "platform/vexsrv/vexsrvworld.h"
#include "support/scopedprompter.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using vexsrvtest::WorldScope;

namespace {

const std::string kVex575 = "vex575-file";

std::string Connection(const std::string &id)
{
    return "vex575.usb,{instrument=" + id + "}";
}

/// A command bound for one test.
class ScopedCommandTimeout {
public:
    explicit ScopedCommandTimeout(std::chrono::milliseconds timeout) : m_previous(CVexCOM::CommandTimeout())
    {
        CVexCOM::SetCommandTimeout(timeout);
    }
    ~ScopedCommandTimeout() { CVexCOM::SetCommandTimeout(m_previous); }

private:
    std::chrono::milliseconds m_previous;
};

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

bool WaitForSenders(CVexCOM &client, int count)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        if (client.SendersWaiting() == count)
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
    const std::string lost = "The instrument did not answer within 1 second; its connection is taken as lost.";
    EXPECT_EQ(instrument.GetErrors(), lost);
    EXPECT_EQ(boxes->texts(), std::vector<std::string>{lost});

    // The next command goes to a new server instance, connected again with the stored text,
    // while the stuck call is still held.
    vexsrv::SetFaults(kVex575, vexsrv::FaultPlan{});
    EXPECT_EQ(instrument.Command("getid"), "VEX575_FILE");
    const std::vector<std::string> log = vexsrv::CommandLog(kVex575);
    const std::vector<std::string> expected = {"getfilelist {}", "SetConnection " + Connection(kVex575), "getid",
                                               "GetErrors", "GetMsg"};
    ASSERT_GE(log.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(log.end() - 5, log.end()), expected);
    EXPECT_EQ(instrument.GetErrors(), "");
    vexsrv::ReleaseHeldReplies(kVex575); // the abandoned worker ends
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
    std::thread click([&] { userReply = instrument.Command("getver"); });
    ASSERT_TRUE(WaitForSenders(instrument, 1));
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

TEST(CommandWait, DestructionUnderACommandThatNeverReturnsEnds)
{
    WorldScope world;
    vexhaul::test::ScopedPrompter boxes;
    auto instrument = std::make_unique<CVexInstrument>(Connection(kVex575));
    ScopedCommandTimeout bound(std::chrono::milliseconds(100));
    vexsrv::FaultPlan plan;
    plan.hold = true; // every command, the reconnect's too
    vexsrv::SetFaults(kVex575, plan);
    std::string reply = "unchanged";
    std::thread poller([&] {
        BackgroundCommands background;
        reply = instrument->Command("GetRunningStatus");
    });
    ASSERT_TRUE(WaitForLastSent(kVex575, "GetRunningStatus"));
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
