// Fault injection of the simulated server: failing calls, a dropped connection, an answer put
// in place of the work, held replies; and the scripted user-interface component.

#include "vexsrvworld.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using vexsrvtest::WorldScope;

namespace {

// The plan names "GETVER" and the calls send "getver", so a fault matches its command whatever the
// case. With failCount 2 the first and second "getver" fail and the third answers; the "getid"
// between them uses up none of the failures.
TEST(SimFaults, FailingCallsThenAnswers)
{
    WorldScope world;
    auto server = world.connect("vex575-file");
    ASSERT_TRUE(server);
    vexsrv::FaultPlan plan;
    plan.command = "GETVER";
    plan.failCount = 2;
    vexsrv::SetFaults("vex575-file", plan);
    std::string reply = "untouched";
    EXPECT_FALSE(server->Command(reply, "getver"));
    EXPECT_TRUE(server->Command(reply, "getid")); // other commands are not affected
    EXPECT_FALSE(server->Command(reply, "getver"));
    EXPECT_TRUE(server->Command(reply, "getver"));
    EXPECT_EQ(reply, "Version: 2.31");
    const std::vector<std::string> log = vexsrv::CommandLog("vex575-file");
    // Five entries: the SetConnection that connect sent and the four calls above. Failed calls are
    // logged too, in the caller's own spelling.
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0], "SetConnection " + WorldScope::connection("vex575-file"));
    EXPECT_EQ(log[4], "getver");
}

TEST(SimFaults, DroppedConnectionNeedsANewServer)
{
    WorldScope world;
    auto server = world.connect("vex412-meter");
    ASSERT_TRUE(server);
    vexsrv::FaultPlan plan;
    // The plan is set after connecting, so the count starts with the calls below: one is answered,
    // the next finds the connection gone, and even SetConnection cannot revive this instance.
    plan.dropAfter = 1;
    vexsrv::SetFaults("vex412-meter", plan);
    std::string reply;
    EXPECT_TRUE(server->Command(reply, "GetRunningStatus"));
    EXPECT_FALSE(server->Command(reply, "GetRunningStatus"));
    EXPECT_FALSE(server->Command(reply, "SetConnection " + WorldScope::connection("vex412-meter")));
    // A new instance is not connected until it is told the connection again.
    auto fresh = vexsrv::CreateVexServer();
    // Command's result tells whether the call got through; the reply tells whether the work
    // succeeded. An unconnected server therefore returns true with "ERROR".
    ASSERT_TRUE(fresh->Command(reply, "GetRunningStatus"));
    EXPECT_EQ(reply, "ERROR");
    ASSERT_TRUE(fresh->Command(reply, "SetConnection " + WorldScope::connection("vex412-meter")));
    EXPECT_EQ(reply, "OK");
    ASSERT_TRUE(fresh->Command(reply, "GetRunningStatus"));
    EXPECT_EQ(reply, "Running");
}

TEST(SimFaults, AnswersInPlaceOfTheWork)
{
    WorldScope world;
    vexsrv::FaultPlan plan;
    plan.command = "setconnection";
    plan.answer = "CANCELED";
    // This must come before SetConnection, the call it answers. The plan is stored under the
    // instrument's id, so it applies before any server is connected to it.
    vexsrv::SetFaults("vex575-file", plan);
    auto server = vexsrv::CreateVexServer();
    std::string reply;
    ASSERT_TRUE(server->Command(reply, "setconnection " + WorldScope::connection("vex575-file")));
    EXPECT_EQ(reply, "CANCELED");
    ASSERT_TRUE(server->Command(reply, "getid"));
    EXPECT_EQ(reply, "ERROR"); // the canceled connection did not stand
}

TEST(SimFaults, HeldReplyWaitsForRelease)
{
    WorldScope world;
    auto server = world.connect("vex575-file");
    ASSERT_TRUE(server);
    vexsrv::FaultPlan plan;
    plan.command = "getfilelist";
    plan.hold = true;
    vexsrv::SetFaults("vex575-file", plan);
    std::atomic<bool> answered{false};
    std::string reply;
    std::thread caller([&] {
        server->Command(reply, "getfilelist {}");
        // Set only after Command returns, so it stays false for as long as the reply is held.
        answered = true;
    });
    // The call is logged before it waits: once logged, it is held.
    while (vexsrv::CommandLog("vex575-file").size() < 2)
        std::this_thread::yield();
    EXPECT_FALSE(answered);
    vexsrv::ReleaseHeldReplies("vex575-file");
    // The join must come before reply is read, because the other thread writes it.
    caller.join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(reply.rfind("{name,type,size,free,attr}", 0), 0u);
}

TEST(ScriptedVexSrvGui, AnswersFromItsScriptAndRecords)
{
    vexsrv::ScriptedVexSrvGUI gui;
    bool cancel = false;
    std::string chosen;
    gui.pushChoice({false, "vex575.usb,{instrument=vex575-file}"});
    // Queued choices are used up one per call, so the second SelectConnection finds none and
    // reports a cancel.
    ASSERT_TRUE(gui.SelectConnection("req", "vex575", "", cancel, chosen));
    EXPECT_FALSE(cancel);
    EXPECT_EQ(chosen, "vex575.usb,{instrument=vex575-file}");
    ASSERT_TRUE(gui.SelectConnection("req", "", "", cancel, chosen)); // nothing queued: cancel
    EXPECT_TRUE(cancel);

    gui.SetCurrentSetup("Range=High");
    gui.pushEdit(false, "Range=Low");
    ASSERT_TRUE(gui.EditSetup("instrument=vex575,usb", cancel));
    std::string setup;
    gui.GetSetup(setup);
    EXPECT_EQ(setup, "Range=Low");
    gui.setFailing(true);
    EXPECT_FALSE(gui.EditSetup("x", cancel));
    EXPECT_EQ(gui.calls().front(), "SelectConnection(req|vex575|)");
    // Two SelectConnection, SetCurrentSetup, two EditSetup and GetSetup make six. The failing call
    // is recorded; the push calls and setFailing are not.
    EXPECT_EQ(gui.calls().size(), 6u);
}

} // namespace
