// Packets delivered as events to the owner's queue, and taken by a wait without dispatching.

#include "quaylinktest.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

using namespace Quaylink;
using vexhaul::test::TempTree;

namespace {

// Checks how a PacketHandler hands packets to its owner. Deliver queues a packet and posts an
// event, which reaches the owner only when processEvents runs; WaitForPacket can take the packet
// before that. Recorder notes each event's type as an offset from base 1124, and counts those
// whose packet was already gone. The last test runs a local copy through the same path.
class Recorder : public QObject {
public:
    bool event(QEvent *e) override
    {
        if (e->type() < 1124 || e->type() > 1124 + 216)
            return QObject::event(e);
        auto *pe = static_cast<PacketEvent *>(e);
        types.push_back(e->type() - 1124);
        // A handle whose packet a wait took first yields a null Packet, so the type is still
        // recorded above.
        Packet p(pe->handle());
        nullPackets += p.IsNull() ? 1 : 0;
        return true;
    }
    std::vector<int> types;
    int nullPackets = 0;
};

TEST(PacketHandler, EventsCarryBasePlusTypeAndAPacketTakenByAWaitReadsNull)
{
    Recorder owner;
    PacketHandler handler(&owner, 1124);
    Packet a(PtScriptStarted);
    a << uint32_t(0);
    handler.Deliver(a);
    Packet b(PtFileInfo);
    b << uint32_t(0);
    handler.Deliver(b);
    // Picks by type: a, delivered earlier, is passed over and stays pending. No waiting is needed,
    // as b is already there.
    Packet taken = handler.WaitForPacket(PtFileInfo, 0);
    ASSERT_FALSE(taken.IsNull());
    EXPECT_EQ(handler.PendingCount(), 1u);
    QCoreApplication::processEvents();
    EXPECT_EQ(owner.types, (std::vector<int>{PtScriptStarted, PtFileInfo}));
    EXPECT_EQ(owner.nullPackets, 1);
    EXPECT_EQ(handler.PendingCount(), 0u);
}

TEST(PacketHandler, AnEventNobodyClaimedReleasesItsPacket)
{
    QObject owner; // handles no packet events
    PacketHandler handler(&owner, 1124);
    Packet late(PtRename);
    late << uint32_t(0);
    handler.Deliver(late);
    QCoreApplication::processEvents();
    // The event has been dispatched by now, so a later wait must not find its packet.
    EXPECT_TRUE(handler.WaitForPacket(PtRename, 50).IsNull());
}

TEST(PacketHandler, ACopyReportsItsNotificationsInOrder)
{
    TempTree tree;
    tree.write("src/M1/a.bin", vexhaul::test::randomBytes(3000, 9));
    Recorder owner;
    PacketHandler handler(&owner, 1124);
    Script script;
    script.SetSrcServer(CtLocal, "");
    script.SetDstServer(CtLocal, "");
    script.SetSrcDir(tree.path("src"));
    script.SetDstDir(tree.path("dst"));
    script.AddSelectedFile("M1");
    for (int t = 0; t < kPromptTypeCount; ++t)
        script.SetPromptOption(static_cast<PromptType>(t), ToTransfer);
    ScriptEngine engine(&handler);
    Script *list[] = {&script};
    ASSERT_TRUE(engine.ExecuteScripts(1, list, true));
    QCoreApplication::processEvents();
    // The whole vector is compared, so an extra, missing or reordered notification fails. Neither
    // dst nor dst/M1 exists beforehand, which fits the two PtCreated.
    EXPECT_EQ(owner.types, (std::vector<int>{PtScriptStarted, PtCreated, PtCreated, PtBeginFile, PtFileProgress,
                                             PtEndFile, PtScriptFinished, PtScriptListCompleted}));
    EXPECT_EQ(TempTree::read(tree.path("dst/M1/a.bin")), TempTree::read(tree.path("src/M1/a.bin")));
}

} // namespace
