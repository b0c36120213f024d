// quayfsd stopped (SIGSTOP) with its link kept up: a folder copy and a request each cost one
// bound, the files opened ahead are given up with the link, the copy names the file that
// waited and why, and the next request runs on a fresh link.
#include "transferwindow_helper.h"

#include <QElapsedTimer>

#include <filesystem>

using namespace tyrserver;
using vexhaul::test::WindowFixture;

namespace {

/// The bound of one reply in these tests.
constexpr int kBoundMs = 2000;

class SilentPeer : public WindowFixture {};

} // namespace

TEST_F(SilentPeer, AFolderCopyEndsOneBoundAfterThePeerFellSilent)
{
    // Enough bytes that the copy is still running when the peer is stopped, in more files
    // than are opened ahead.
    const std::string block(2 * 1024 * 1024, 'x');
    for (int i = 0; i < 40; ++i)
        instrument.tree().write("root/B/DATA/f" + std::to_string(100 + i) + ".bin", block);
    connectPeer();
    engine.Link().SetTimeouts(5000, kBoundMs);
    const std::string folder = instrument.scratch() + "/copy";
    EXPECT_EQ(tyr.GetFile("B:\\DATA", folder, 1), "{wait}");
    ASSERT_TRUE(processUntil(
        [&] { return std::filesystem::exists(folder + "/DATA") && !std::filesystem::is_empty(folder + "/DATA"); },
        20000));
    peer->pause();
    QElapsedTimer took;
    took.start();
    ASSERT_TRUE(transferEnds()) << "still busy 10 s after the peer fell silent";
    EXPECT_LT(took.elapsed(), 4 * kBoundMs);
    // The file that waited is named, with the reason; the list ends with the link's loss (its
    // end comes after the loss, which already freed the server).
    processUntil([&] { return tyr.LastResult().rfind("Scriptlist completed", 0) == 0; });
    const std::string result = tyr.LastResult();
    EXPECT_EQ(result.rfind("Scriptlist completed with errorcode -63014,{Failed files: 1},{DATA\\\\f1", 0), 0u)
        << result;
    EXPECT_EQ(result.substr(result.size() - std::string(".bin,Timeout}").size()), ".bin,Timeout}") << result;
    EXPECT_NE(engine.LogText().find("Error -63014, connection dropped"), std::string::npos) << engine.LogText();

    // The next request starts on a fresh link, as soon as the peer answers again.
    peer->resume();
    EXPECT_EQ(tyr.FileList("B:\\MEAS"), "{name},{INDEX.DDT},{M0001},{M0002},{M0003},{notes\\,\\{1\\}.txt}");
}

TEST_F(SilentPeer, ARequestCostsOneBoundAndTheNextOneRunsOnAFreshLink)
{
    connectPeer();
    engine.Link().SetTimeouts(5000, kBoundMs);
    ASSERT_EQ(tyr.FileList("B:\\MEAS").rfind("{name},{INDEX.DDT}", 0), 0u);
    peer->pause();
    QElapsedTimer took;
    took.start();
    int32_t size = 0, time = 0, attr = 0;
    EXPECT_EQ(tyr.GetFileInfo("B:\\MEAS\\M0001", size, time, attr), -1);
    EXPECT_LT(took.elapsed(), 2 * kBoundMs);
    // The silent peer's link is given up: its late answer is never read.
    EXPECT_FALSE(engine.Link().IsConnected());
    peer->resume();
    attr = 0;
    EXPECT_EQ(tyr.GetFileInfo("B:\\MEAS\\INDEX.DDT", size, time, attr), 0);
    EXPECT_EQ(attr & 0x10, 0);
    EXPECT_EQ(tyr.FileList("B:\\MEAS"), "{name},{INDEX.DDT},{M0001},{M0002},{M0003},{notes\\,\\{1\\}.txt}");
}
