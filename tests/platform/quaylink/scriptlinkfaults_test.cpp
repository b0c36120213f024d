// Copies over links that fail in ways a whole folder copy must survive: stopped while files are
// opened ahead, a peer that leaves out answers while it answers the rest, a slow line, and a
// server that refuses to open more files for one client.

#include "pacedrelay.h"
#include "quaylinktest.h"
#include "scriptedpeer.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace Quaylink;
using vexhaul::test::PacedRelay;
using vexhaul::test::PeerKind;
using vexhaul::test::ScriptedPeer;
using vexhaul::test::TempTree;
using vexhaul::test::TestPeer;

namespace {

class LinkFaults : public testing::Test {
protected:
    /// A download of @p name from B:\MEAS into pc/, every option "transfer" but those given.
    void setUpDownload(Script &script, const std::string &name,
                       std::vector<std::pair<PromptType, TransferOption>> options = {})
    {
        script.SetSrcServer(&server, false);
        script.SetDstServer(CtLocal, "");
        script.SetSrcDir("B:\\MEAS");
        script.SetDstDir(tree.path("pc"));
        script.AddSelectedFile(name);
        for (int t = 0; t < kPromptTypeCount; ++t)
            script.SetPromptOption(static_cast<PromptType>(t), ToTransfer);
        for (auto [type, option] : options)
            script.SetPromptOption(type, option);
    }

    int32_t waitListCompleted(int ms = 60000)
    {
        Packet done = handler.WaitForPacket(PtScriptListCompleted, ms);
        EXPECT_FALSE(done.IsNull());
        uint32_t error = 0xFFFFFFFF;
        done >> error;
        return static_cast<int32_t>(error);
    }

    /// Writes @p count small files into inst/B/MEAS/@p folder.
    void writeFolder(const std::string &folder, int count)
    {
        for (int i = 0; i < count; ++i)
            tree.write("inst/B/MEAS/" + folder + "/f" + std::to_string(100 + i) + ".bin",
                       "file " + std::to_string(i));
    }

    TempTree tree;
    PacketHandler handler{nullptr, 1124};
    FileServer server;
};

} // namespace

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

// A peer that answers keep-alives and the rest but leaves out every open from the second file
// on: the second reply left out gives its link up, as a silent peer's is, instead of costing a
// bound for every file.
TEST_F(LinkFaults, ASecondReplyLeftOutGivesTheLinkUp)
{
    constexpr int kBoundMs = 1000;
    constexpr int kFiles = 12;
    writeFolder("MANY", kFiles);
    FileService service(DrivesFromRoot(tree.path("inst")), false);
    ScriptedPeer peer(tree.path("peer.sock"), [&](Packet &request) {
        if (request.Type() == PtOpenRead) {
            std::string path;
            Packet copy = Packet::FromWire(request.Type(), request.Sequence(), request.Payload());
            copy >> path;
            if (path.find("f100") == std::string::npos)
                return ScriptedPeer::Answer{};
        }
        return ScriptedPeer::Answer({service.Handle(request)});
    });
    ASSERT_EQ(vexhaul::test::connectAndWait(server, handler, CtNamedPipe, peer.path()), 0);
    ScriptEngine engine(&handler);
    engine.SetReplyTime(kBoundMs);
    Script script;
    setUpDownload(script, "MANY");
    Script *list[] = {&script};
    const int64_t start = SteadyMs();
    ASSERT_TRUE(engine.ExecuteScripts(1, list, false));
    EXPECT_EQ(waitListCompleted(), ErrTimeout);
    // Two bounds for nothing, not one for each of the files left.
    EXPECT_LT(SteadyMs() - start, (kFiles - 1) * kBoundMs / 2);
    EXPECT_FALSE(server.IsConnected());
    EXPECT_EQ(server.LinkError(), ErrTimeout);
    EXPECT_LE(script.FilesTransferred(), 1u);
}

// A bound measures silence: over a slow line a reply longer than the bound takes to arrive is
// still awaited, as long as its bytes keep coming. (Scaled down: a line that brings a few bytes
// every 25 ms, a bound of 800 ms, a file whose one reply takes about three seconds.)
TEST_F(LinkFaults, ASlowLineCarriesAFileLongerThanTheBoundToArrive)
{
    const std::string bytes = vexhaul::test::randomBytes(240 * 1024, 9);
    tree.write("inst/B/MEAS/big.bin", bytes);
    TestPeer peer(PeerKind::Unix, tree.path("inst"));
    PacedRelay line(tree.path("line.sock"), peer.connectionText(), 2048, 25);
    ASSERT_EQ(vexhaul::test::connectAndWait(server, handler, CtNamedPipe, line.path()), 0);
    ScriptEngine engine(&handler);
    engine.SetReplyTime(800);
    Script script;
    setUpDownload(script, "big.bin");
    Script *list[] = {&script};
    ASSERT_TRUE(engine.ExecuteScripts(1, list, true));
    EXPECT_EQ(waitListCompleted(), ErrOk);
    EXPECT_TRUE(handler.WaitForPacket(PtFileError, 0).IsNull());
    EXPECT_TRUE(TempTree::read(tree.path("pc/big.bin")) == bytes) << "the copy differs";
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
