// Copies over links that fail in ways a whole folder copy must survive: stopped while files are
// opened ahead, and a server that refuses to open more files for one client. (The bounds of a
// reply: linkbounds_serialtest.cpp.)

#include "linkfaults.h"
#include "scriptedpeer.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace Quaylink;
using vexhaul::test::LinkFaults;
using vexhaul::test::ScriptedPeer;
using vexhaul::test::TempTree;

// A folder copy stopped while its files are opened ahead closes every one of them: the server
// allows a client only so many open files, and the copies after the stop are whole.
TEST_F(LinkFaults, AStoppedCopyClosesTheFilesItOpenedAhead)
{
    writeFolder("MANY", 100);
    FileService service(DrivesFromRoot(tree.path("inst")), false);
    ScriptedPeer peer(tree.path("peer.sock"),
                      [&](Packet &request) { return ScriptedPeer::Answer({service.Handle(request)}); });
    ASSERT_EQ(vexhaul::test::connectAndWait(server, handler, CtNamedPipe, peer.path()), 0);
    for (int stop = 0; stop < 3; ++stop) {
        SCOPED_TRACE(stop);
        // The first file is asked about once the next ones have been opened ahead.
        ScriptEngine engine(&handler);
        Script script;
        setUpDownload(script, "MANY", {{PtFileSourceOnly, ToAsk}});
        Script *list[] = {&script};
        ASSERT_TRUE(engine.ExecuteScripts(1, list, false));
        ASSERT_FALSE(handler.WaitForPacket(PtFilePrompt, 20000).IsNull());
        engine.Abort();
        EXPECT_EQ(waitListCompleted(), ErrCancelled);
    }
    ScriptEngine engine(&handler);
    Script script;
    setUpDownload(script, "MANY");
    Script *list[] = {&script};
    ASSERT_TRUE(engine.ExecuteScripts(1, list, true));
    EXPECT_EQ(waitListCompleted(), ErrOk);
    EXPECT_TRUE(handler.WaitForPacket(PtFileError, 0).IsNull());
    EXPECT_EQ(script.FilesTransferred(), 100u);
    EXPECT_EQ(vexhaul::test::snapshot(tree.path("pc/MANY")), vexhaul::test::snapshot(tree.path("inst/B/MEAS/MANY")));
}

// When the answers of the files opened ahead do not come after a stop, the link goes (and every
// file the server held open for it): the next copy runs on a fresh link.
TEST_F(LinkFaults, AStoppedCopyWhoseOpensAreNotAnsweredClosesItsLink)
{
    writeFolder("MANY", 40);
    FileService service(DrivesFromRoot(tree.path("inst")), false);
    std::atomic<bool> holdOpens{true};
    ScriptedPeer peer(tree.path("peer.sock"), [&](Packet &request) {
        if (request.Type() == PtOpenRead && holdOpens)
            return ScriptedPeer::Answer{};
        return ScriptedPeer::Answer({service.Handle(request)});
    });
    ASSERT_EQ(vexhaul::test::connectAndWait(server, handler, CtNamedPipe, peer.path()), 0);
    ScriptEngine engine(&handler);
    engine.SetReplyTime(20000);
    Script script;
    setUpDownload(script, "MANY", {{PtFileSourceOnly, ToAsk}});
    Script *list[] = {&script};
    ASSERT_TRUE(engine.ExecuteScripts(1, list, false));
    ASSERT_FALSE(handler.WaitForPacket(PtFilePrompt, 20000).IsNull());
    engine.Abort();
    EXPECT_EQ(waitListCompleted(), ErrCancelled);
    EXPECT_FALSE(server.IsConnected());
    Packet dropped = handler.WaitForPacket(PtConnectionDropped, 5000);
    ASSERT_FALSE(dropped.IsNull());
    uint32_t error = 1;
    dropped >> error;
    EXPECT_EQ(error, 0u) << "closed by this side";
}

// A server refuses a client more open files than it allows with a reason of its own.
TEST(LinkServiceLimits, AnOpenBeyondTheClientsLimitSaysSo)
{
    TempTree tree;
    for (int i = 0; i < 70; ++i)
        tree.write("inst/B/f" + std::to_string(i), "x");
    FileService service(DrivesFromRoot(tree.path("inst")), false);
    int32_t last = ErrOk;
    int opened = 0;
    for (int i = 0; i < 70 && last == ErrOk; ++i) {
        Packet open(PtOpenRead);
        open << "B:\\f" + std::to_string(i);
        Packet reply = service.Handle(open);
        uint32_t e = 0;
        reply >> e;
        last = static_cast<int32_t>(e);
        opened += last == ErrOk;
    }
    EXPECT_EQ(opened, 64);
    EXPECT_EQ(last, ErrTooManyOpenFiles);
    Packet write(PtOpenWrite);
    write << std::string("B:\\new") << uint64_t(1) << int64_t(0);
    Packet reply = service.Handle(write);
    uint32_t e = 0;
    reply >> e;
    EXPECT_EQ(static_cast<int32_t>(e), ErrTooManyOpenFiles);
    EXPECT_EQ(ErrorText(ErrTooManyOpenFiles), "Too many open files");
}
