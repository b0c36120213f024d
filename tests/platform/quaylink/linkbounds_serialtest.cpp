// The bounds of a reply in a copy, run alone (they rest on time): a peer that leaves out answers
// while it answers the rest, and a slow line.

#include "linkfaults.h"
#include "pacedrelay.h"
#include "scriptedpeer.h"

#include <gtest/gtest.h>

using namespace Quaylink;
using vexhaul::test::LinkFaults;
using vexhaul::test::PacedRelay;
using vexhaul::test::PeerKind;
using vexhaul::test::ScriptedPeer;
using vexhaul::test::TempTree;
using vexhaul::test::TestPeer;

using LinkBounds = LinkFaults;

// A peer that answers keep-alives and the rest but leaves out every open from the second file
// on: the second reply left out gives its link up, as a silent peer's is, instead of costing a
// bound for every file.
TEST_F(LinkBounds, ASecondReplyLeftOutGivesTheLinkUp)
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
TEST_F(LinkBounds, ASlowLineCarriesAFileLongerThanTheBoundToArrive)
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
