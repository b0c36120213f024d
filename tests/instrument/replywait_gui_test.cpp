// The window's thread waiting for an instrument: its events keep running (a timer of the window
// fires during a held reply and while a long listing is read), the progress window offers
// Cancel, and the bound still holds.

#include "instrument/download.h"
#include "instrument/instrumenthost.h"
#include "instrument/instrumentlisting.h"
#include "instrument/replywait.h"
#include "instrument/vexinstrument.h"
#include "platform/ui/ui.h"
#include "platform/vexsrv/vexsrvworld.h"
#include "support/scopedprompter.h"
#include "testworld_helper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace instrument;

using vexsrvtest::WorldScope;

namespace {

const std::string kVex575 = "vex575-file";

/// The progress window and the host that offers it; Stop is chosen once @p cancelAfterShows
/// texts were shown.
class WaitProgress : public InstrumentProgress, public InstrumentHost {
public:
    void Show(const std::string &text, float, float, bool cancel) override
    {
        if (!text.empty()) {
            shown.push_back(text);
            cancelOffered = cancel;
        }
        StopIfChosen();
    }
    void SetSubText(const std::string &) override {}
    void SetAutoSpeed(int) override {}
    void StepIt() override {}
    std::shared_ptr<ProgressRun> BeginRun() override
    {
        auto begun = std::make_shared<ProgressRun>();
        run = begun;
        return begun;
    }
    /// Chooses Stop for the wait under way once enough texts were shown.
    void StopIfChosen()
    {
        if (static_cast<int>(shown.size()) >= cancelAfterShows)
            if (std::shared_ptr<ProgressRun> held = run.lock())
                held->Stop();
    }
    void SetBlocking(bool on) override { blocking = on; }
    InstrumentProgress *Progress() override { return this; }

    int cancelAfterShows = 1000;
    std::weak_ptr<ProgressRun> run;
    std::vector<std::string> shown;
    bool cancelOffered = false;
    bool blocking = false;
};

class WindowWait : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetInstrumentHost(&m_progress);
        SetUiReplyWaiter(&m_waiter);
    }
    void TearDown() override
    {
        SetUiReplyWaiter(nullptr);
        SetInstrumentHost(nullptr);
        vexsrv::ReleaseHeldReplies(kVex575);
    }

    WorldScope m_world;
    WaitProgress m_progress;
    ProgressReplyWaiter m_waiter{std::chrono::milliseconds(0)};
    vexhaul::test::ScopedPrompter m_prompter;
};

TEST_F(WindowWait, HeldListingLetsTheWindowsEventsRun)
{
    CVexInstrument instrument("vex575.usb,{instrument=" + kVex575 + "}");
    vexsrv::FaultPlan plan;
    plan.command = "getfilelist";
    plan.hold = true;
    vexsrv::SetFaults(kVex575, plan);
    // Only an event of this thread lets the reply go: a blocked thread would wait for the bound.
    bool fired = false;
    QTimer::singleShot(0, [&] {
        fired = true;
        vexsrv::ReleaseHeldReplies(kVex575);
    });
    const std::vector<InstrumentListRow> rows = ListInstrumentFolder(instrument, "", false);
    EXPECT_TRUE(fired);
    EXPECT_FALSE(rows.empty());
    EXPECT_NE(std::find(m_progress.shown.begin(), m_progress.shown.end(), "Waiting for the instrument (getfilelist)"),
              m_progress.shown.end());
    EXPECT_TRUE(m_progress.cancelOffered);
    EXPECT_FALSE(m_progress.blocking) << "the window is modal only while it waits";
    EXPECT_TRUE(m_prompter->texts().empty());
}

TEST_F(WindowWait, CancelEndsTheWaitAndTheNextCommandIsServed)
{
    CVexInstrument instrument("vex575.usb,{instrument=" + kVex575 + "}");
    vexsrv::FaultPlan plan;
    plan.command = "getfilelist";
    plan.hold = true; // never released while the command waits
    vexsrv::SetFaults(kVex575, plan);
    m_progress.cancelAfterShows = 1;
    EXPECT_EQ(instrument.Command("getfilelist {}"), "CANCELED");
    EXPECT_TRUE(m_prompter->texts().empty()) << "a cancel is no failure to report";
    m_progress.cancelAfterShows = 1000;
    EXPECT_EQ(instrument.Command("getid"), "VEX575_FILE");
}

TEST_F(WindowWait, TheBoundHoldsOnTheWindowsThreadToo)
{
    CVexInstrument instrument("vex575.usb,{instrument=" + kVex575 + "}"); // connected before the bound is lowered
    const std::chrono::milliseconds previous = CVexCOM::CommandTimeout();
    CVexCOM::SetCommandTimeout(std::chrono::milliseconds(100));
    vexsrv::FaultPlan plan;
    plan.command = "getver";
    plan.hold = true;
    vexsrv::SetFaults(kVex575, plan);
    EXPECT_EQ(instrument.Command("getver"), "");
    CVexCOM::SetCommandTimeout(previous);
    ASSERT_EQ(m_prompter->texts().size(), 1u);
    EXPECT_EQ(m_prompter->texts().front().rfind("The instrument \"vex575.usb\" did not answer within", 0), 0u);
}

/// A folder listing of @p files measurement files, as the instrument answers it.
std::string LongFolderReply(int files)
{
    std::string reply = "{name,length,time,type,attr}";
    for (int i = 0; i < files; ++i)
        reply += ",{M" + std::to_string(100000 + i) + ".vbf,16,0,Measurement,FM}";
    return reply;
}

TEST_F(WindowWait, LongListingIsHandedOnInSlicesWithTheWindowsEventsBetween)
{
    constexpr int kFiles = 20000;
    CVexInstrument instrument("vex575.usb,{instrument=" + kVex575 + "}");
    vexsrv::FaultPlan plan;
    plan.command = "getfilelist";
    plan.answer = LongFolderReply(kFiles);
    vexsrv::SetFaults(kVex575, plan);
    size_t handed = 0;
    std::string last;
    // A timer of the window notes how far the listing had come each time it fired.
    std::vector<size_t> seen;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] { seen.push_back(handed); });
    ticks.start(0);
    const auto add = [&](std::vector<InstrumentListRow> &rows) {
        handed += rows.size();
        last = rows.back().columns[0];
    };
    EXPECT_TRUE(ListInstrumentFolderInSlices(instrument, "Internal,DATA", false, add));
    EXPECT_EQ(handed, static_cast<size_t>(kFiles));
    EXPECT_EQ(last, "M" + std::to_string(100000 + kFiles - 1) + ".vbf");
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](size_t n) { return n > 0 && n < kFiles; }))
        << "the window's events never ran while the rows were read";
}

TEST_F(WindowWait, CancelStopsALongListingAndKeepsTheRowsHandedOn)
{
    CVexInstrument instrument("vex575.usb,{instrument=" + kVex575 + "}");
    vexsrv::FaultPlan plan;
    plan.command = "getfilelist";
    plan.answer = LongFolderReply(20000);
    vexsrv::SetFaults(kVex575, plan);
    size_t handed = 0;
    const auto add = [&](std::vector<InstrumentListRow> &rows) {
        handed += rows.size();
        m_progress.cancelAfterShows = 0; // the user chooses Cancel once rows arrive
        m_progress.StopIfChosen();
    };
    EXPECT_FALSE(ListInstrumentFolderInSlices(instrument, "Internal,DATA", false, add));
    EXPECT_GT(handed, 0u);
    EXPECT_LT(handed, 20000u);
    EXPECT_TRUE(m_prompter->texts().empty()) << "a cancel is no failure to report";
}

/// Runs @p action as the window's event loop runs the handler of one input of the user.
void AsUserAction(const std::function<void()> &action)
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        action();
        loop.quit();
    });
    loop.exec();
}

TEST_F(WindowWait, ASilentInstrumentCostsOneBoundAndOneMessagePerUserAction)
{
    CVexInstrument instrument("vex575.usb,{instrument=" + kVex575 +
                              "}"); // connected before the bound is lowered
    constexpr int kBoundMs = 1000;
    instrumenttest::ScopedCommandTimeout bound{std::chrono::milliseconds(kBoundMs)};
    vexsrv::FaultPlan plan;
    plan.hold = true; // every command, the reconnection's too: the instrument has gone silent
    vexsrv::SetFaults(kVex575, plan);
    for (size_t action = 1; action <= 2; ++action) {
        SCOPED_TRACE("action " + std::to_string(action));
        std::vector<std::string> replies;
        QElapsedTimer took;
        took.start();
        AsUserAction([&] {
            for (const char *command : {"getconnection", "getid", "getfilelist {}"})
                replies.push_back(instrument.Command(command));
        });
        EXPECT_EQ(replies, (std::vector<std::string>{"", "", ""}));
        // Each action waits its own bound once, then gives up at once: well below the three
        // bounds of a wait for each command, with room for a busy machine.
        EXPECT_GE(took.elapsed(), kBoundMs);
        EXPECT_LT(took.elapsed(), 3 * kBoundMs);
        EXPECT_EQ(m_prompter->texts().size(), action);
    }
    EXPECT_FALSE(instrument.GivenUp()) << "the next action starts afresh";
}

TEST_F(WindowWait, TheSilenceBoxMayEndTheInstrumentItNames)
{
    // The box's own events end the instrument (a client closing its document while the box is
    // up): the command that showed the box touches nothing of it afterwards.
    class EndingPrompter : public ui::Prompter {
    public:
        ui::Answer show(const ui::Message &message) override
        {
            texts.push_back(message.text);
            if (end)
                std::exchange(end, nullptr)();
            return ui::Answer::Ok;
        }
        std::function<void()> end;
        std::vector<std::string> texts;
    };
    auto instrument = std::make_unique<CVexInstrument>("vex575.usb,{instrument=" + kVex575 + "}");
    instrumenttest::ScopedCommandTimeout bound{std::chrono::milliseconds(100)};
    vexsrv::FaultPlan plan;
    plan.hold = true;
    vexsrv::SetFaults(kVex575, plan);
    std::optional<vexhaul::test::ScopedPrompterOf<EndingPrompter>> boxes(std::in_place);
    (*boxes)->end = [&instrument] { instrument.reset(); };
    std::string reply = "unchanged";
    AsUserAction([&] { reply = instrument->Command("GetRunningStatus"); });
    const std::vector<std::string> texts = (*boxes)->texts;
    boxes.reset();
    EXPECT_EQ(reply, "");
    EXPECT_EQ(instrument, nullptr);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts.front().find("vex575.usb"), std::string::npos) << texts.front();

    // The next instrument is served, with the long bound: its answer is not what is timed.
    bound.Restore();
    vexsrv::ClearFaults();
    vexsrv::ReleaseHeldReplies(kVex575);
    CVexInstrument next("vex575.usb,{instrument=" + kVex575 + "}");
    EXPECT_EQ(next.Command("getid"), "VEX575_FILE");
}

TEST_F(WindowWait, AUsersCommandIsServedAtOnceWhileAPollingCommandIsHeld)
{
    CVexInstrument instrument("vex575.usb,{instrument=" + kVex575 + "}");
    instrumenttest::ScopedCommandTimeout bound{std::chrono::seconds(60)};
    vexsrv::FaultPlan plan;
    plan.command = "GetRunningStatus";
    plan.hold = true; // the polling command would hold the instrument until the bound
    vexsrv::SetFaults(kVex575, plan);
    std::string polled = "unchanged";
    std::thread pass([&] {
        BackgroundCommands background;
        polled = instrument.Command("GetRunningStatus");
    });
    QElapsedTimer waited;
    waited.start();
    const auto held = [] {
        const std::vector<std::string> log = vexsrv::CommandLog(kVex575);
        return !log.empty() && log.back() == "GetRunningStatus";
    };
    while (!held() && waited.elapsed() < 20000)
        std::this_thread::yield();
    if (!held()) {
        vexsrv::ReleaseHeldReplies(kVex575);
        pass.join();
        FAIL() << "the polling command never reached the instrument";
    }

    QElapsedTimer click;
    click.start();
    const std::string reply = instrument.Command("getver");
    const qint64 clickMs = click.elapsed();
    pass.join();
    std::cout << "user's command served after " << clickMs << " ms behind a held polling command\n";
    EXPECT_EQ(reply, "Version: 2.31");
    // The stuck poll is given a short bound (0.4 s), far below the command's own 60 s: had the
    // click waited for the poll's bound, it would have taken all of that.
    EXPECT_LT(clickMs, 30000);
    EXPECT_EQ(polled, "") << "the polling command's reply is abandoned";
    EXPECT_TRUE(m_prompter->texts().empty()) << "giving way is no failure to report";
}

TEST_F(WindowWait, AUsersCommandWaitsForAPollingCommandThatIsAnsweringOverTheSameServerInstance)
{
    CVexInstrument instrument("vex575.usb,{instrument=" + kVex575 + "}");
    instrumenttest::ScopedCommandTimeout bound{std::chrono::seconds(20)};
    vexsrv::FaultPlan plan;
    plan.command = "GetRunningStatus";
    plan.hold = true; // answered as soon as the user's command waits behind it
    vexsrv::SetFaults(kVex575, plan);
    std::string polled = "unchanged";
    std::thread pass([&] {
        BackgroundCommands background;
        polled = instrument.Command("GetRunningStatus");
    });
    // The poll's answer comes once the user's command waits for its turn, not after a set
    // time: on a busy machine a fixed delay may be over before the user's command comes, or
    // outlast the short while that command waits for an answering poll.
    std::thread answer([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (instrument.SendersWaiting() == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        vexsrv::ReleaseHeldReplies(kVex575);
    });
    QElapsedTimer waited;
    waited.start();
    const auto asked = [] {
        const std::vector<std::string> log = vexsrv::CommandLog(kVex575);
        return !log.empty() && log.back() == "GetRunningStatus";
    };
    while (!asked() && waited.elapsed() < 20000)
        std::this_thread::yield();
    const size_t before = vexsrv::CommandLog(kVex575).size();
    const std::string reply = instrument.Command("getver");
    pass.join();
    answer.join();
    ASSERT_TRUE(asked() || before > 0) << "the polling command never reached the instrument";
    EXPECT_EQ(reply, "Version: 2.31");
    EXPECT_EQ(polled, "Idle") << "the poll that was answering kept its reply";
    // One server instance: nothing connected again in between.
    const std::vector<std::string> log = vexsrv::CommandLog(kVex575);
    const std::vector<std::string> after(log.begin() + static_cast<std::ptrdiff_t>(before), log.end());
    EXPECT_EQ(std::count_if(after.begin(), after.end(), [](const std::string &line) { return line.rfind("SetConnection", 0) == 0; }), 0)
        << testing::PrintToString(after);
    EXPECT_TRUE(m_prompter->texts().empty());
}

} // namespace

namespace {

/// Waits up to half a minute for @p condition, looking every millisecond.
bool WaitUntil(const std::function<bool()> &condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

// The user chooses Stop after the instrument's reply came, while the window's events ran: the
// window said "Canceled!", so the wait ends as stopped and the reply is not used.
TEST_F(WindowWait, AStopChosenAfterTheReplyCameStopsTheWait)
{
    CVexInstrument instrument("vex575.usb,{instrument=" + kVex575 + "}");
    vexsrv::FaultPlan plan;
    plan.command = "getfilelist";
    plan.hold = true;
    vexsrv::SetFaults(kVex575, plan);
    bool stopped = false;
    QTimer::singleShot(0, [&] {
        const int answered = vexsrvtest::CountSent(kVex575, "GetMsg");
        vexsrv::ReleaseHeldReplies(kVex575);
        // The worker fetches the messages last; its reply follows at once.
        if (!WaitUntil([&] { return vexsrvtest::CountSent(kVex575, "GetMsg") > answered; }))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (std::shared_ptr<ProgressRun> held = m_progress.run.lock()) {
            held->Stop();
            stopped = true;
        }
    });
    EXPECT_EQ(instrument.Command("getfilelist {}"), "CANCELED");
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(m_prompter->texts().empty());
    EXPECT_EQ(instrument.Command("getid"), "VEX575_FILE") << "the next command is served";
}

// A download's request goes unanswered: the download tells the user that the instrument is lost.
// The polling pass that then meets the same silence tells nothing more.
TEST_F(WindowWait, TheSilenceADownloadToldOfIsNotToldAgainByThePollingPass)
{
    CVexInstrument instrument("vex575.usb,{instrument=" + kVex575 + "}");
    ASSERT_EQ(instrument.Command("getid"), "VEX575_FILE");
    instrumenttest::ScopedCommandTimeout bound{std::chrono::milliseconds(300)};
    vexsrv::FaultPlan plan;
    plan.command = "getfile";
    plan.hold = true;
    vexsrv::SetFaults(kVex575, plan);
    DownloadOptions options;
    options.transferFolder = m_world.tree().path("transfer");
    FILE_ID item;
    item.m_Flags = 0x12;
    item.m_Path = "{flash_volume,Project 001}";
    DownloadResult result;
    AsUserAction([&] { result = DownloadInstrumentFiles(instrument, {item}, {}, options); });
    EXPECT_FALSE(result);
    ASSERT_EQ(m_prompter->texts().size(), 1u);
    EXPECT_NE(m_prompter->texts()[0].find("its connection is taken as lost"), std::string::npos)
        << m_prompter->texts()[0];

    // The instrument stays silent, also to the reconnection; the polling pass asks it.
    plan.command.clear();
    vexsrv::SetFaults(kVex575, plan);
    std::string polled = "unchanged";
    std::thread pass([&] {
        BackgroundCommands background;
        polled = instrument.Command("GetRunningStatus");
    });
    pass.join();
    QCoreApplication::processEvents(); // a box the pass posted would be shown now
    EXPECT_EQ(polled, "");
    EXPECT_EQ(m_prompter->texts().size(), 1u) << "one box for one silence";
}

// The same for a download: the instrument has copied the folder and answered when the user
// chooses Stop. The download ends stopped, nothing of the request is kept, and a command that
// follows the download (Send to My Measurements) is told to stop.
TEST_F(WindowWait, ADownloadStoppedAfterTheInstrumentAnsweredKeepsNothingOfIt)
{
    CVexInstrument instrument("vex575.usb,{instrument=" + kVex575 + "}");
    ASSERT_EQ(instrument.Command("getid"), "VEX575_FILE");
    vexsrv::FaultPlan plan;
    plan.command = "getfile";
    plan.hold = true;
    vexsrv::SetFaults(kVex575, plan);
    DownloadOptions options;
    options.transferFolder = m_world.tree().path("transfer");
    FILE_ID item;
    item.m_Flags = 0x12;
    item.m_Path = "{flash_volume,Project 001}";
    bool stopped = false;
    // The steps before the file request (connection, identity, the transfer folder's records)
    // serve events too: the held request is released only once it has been sent and its wait
    // holds the run, however long the steps before it took.
    QTimer requestSent;
    requestSent.setInterval(5);
    QObject::connect(&requestSent, &QTimer::timeout, [&] {
        if (vexsrvtest::SentLines(kVex575, "getfile").empty() || m_progress.run.expired())
            return;
        requestSent.stop();
        const int answered = vexsrvtest::CountSent(kVex575, "GetMsg");
        vexsrv::ReleaseHeldReplies(kVex575);
        if (!WaitUntil([&] { return vexsrvtest::CountSent(kVex575, "GetMsg") > answered; }))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (std::shared_ptr<ProgressRun> held = m_progress.run.lock()) {
            held->Stop();
            stopped = true;
        }
    });
    requestSent.start();
    const DownloadResult result = DownloadInstrumentFiles(instrument, {item}, {}, options);
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(result.stopped);
    EXPECT_FALSE(result);
    EXPECT_TRUE(result.arrived.empty());
    EXPECT_TRUE(vexhaul::test::TempTree::files(options.transferFolder).empty())
        << "what the instrument copied went with its arrival folder";
}
