// End-to-end tests over every link kind that runs here: local, Unix socket, TCP, and serial over
// a pty pair.

#include "quaylinktest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

using namespace Quaylink;
using vexhaul::test::PeerKind;
using vexhaul::test::TempTree;
using vexhaul::test::TestPeer;

namespace {

// Runs the same scenarios over each link by making the link kind the test parameter. SetUp writes
// a small tree of drives, starts a peer for every kind but Local, and connects `server`, whose
// replies reach the tests through `handler`. A test then either posts packets and waits by packet
// type, or hands scripts to an engine that reports to the same handler; results are checked in the
// replies and directly on disk. LinkErrors stands apart, with a server of its own that never gets
// a connection.
enum class Kind { Local, Unix, Tcp, Serial };

// Supplies the suffix of each generated test name, so a serial run ends in /SerialPty instead of
// /3. gtest needs these suffixes to be unique within the suite.
std::string kindName(const testing::TestParamInfo<Kind> &info)
{
    switch (info.param) {
    case Kind::Local:
        return "Local";
    case Kind::Unix:
        return "UnixSocket";
    case Kind::Tcp:
        return "Tcp";
    case Kind::Serial:
        return "SerialPty";
    }
    return "?";
}

// gtest builds a new fixture for each test, so every test gets its own tree, peer and connection,
// and the renames and removals of one are not seen by the next.
class LinkTest : public testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        // ConnectReportsTheLinkAndListsTheDrives expects these two descriptions in this order,
        // with B as DtRemovable and C as DtFixed, so a change here must be made there too.
        tree.write("inst/drives.txt", "B;FLOPPY (B:);2;1\nC;Hard Disk (C:);3;2\n");
        // The sizes and the shape of this tree are checked later: 176 bytes after the rename,
        // 300000 in the file info, and three files under M0001, one nested and one empty, in the
        // copy.
        tree.write("inst/B/MEAS/INDEX.DDT", std::string(176, 'x'));
        tree.write("inst/B/MEAS/M0001/a.vbf", vexhaul::test::randomBytes(300000, 1));
        tree.write("inst/B/MEAS/M0001/sub/b.txt", "hello\r\n");
        tree.write("inst/B/MEAS/M0001/sub/empty.bin", "");
        tree.mkdir("inst/C/MEAS");
        tree.mkdir("pc");
        root = tree.path("inst");
        // The local link has no peer and finds the drives through this variable, so it must be set
        // before connecting; `text` stays empty.
        if (GetParam() == Kind::Local) {
            setenv("VEXHAUL_QUAYLINK_DRIVES", root.c_str(), 1);
            type = CtLocal;
        } else {
            PeerKind k = GetParam() == Kind::Unix ? PeerKind::Unix
                         : GetParam() == Kind::Tcp ? PeerKind::Tcp
                                                   : PeerKind::Serial;
            peer = std::make_unique<TestPeer>(k, root);
            type = peer->connectionType();
            text = peer->connectionText();
        }
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a link that
        // did not connect.
        ASSERT_EQ(vexhaul::test::connectAndWait(server, handler, type, text), 0);
    }

    // The variable belongs to the whole process and would outlive the test; unsetting it is
    // harmless for the kinds that never set it.
    void TearDown() override { unsetenv("VEXHAUL_QUAYLINK_DRIVES"); }

    /// Posts @p request and takes its reply the way a window waits for its reply message.
    Packet ask(Packet &request)
    {
        // Post returns the request's sequence number, or 0 when the link is down. The reply
        // carries the request's own type, which is why the wait below can use it.
        EXPECT_NE(server.Post(request), 0u);
        return handler.WaitForPacket(request.Type(), 20000);
    }

    // Returns the peer's error code and fills `info` only when that is 0. The record is decoded
    // with the flag that precedes it in the reply.
    uint32_t fileInfo(const std::string &path, FileInfo &info)
    {
        Packet request(PtFileInfo, PacketSize::Medium);
        request << path.c_str() << true;
        Packet reply = ask(request);
        uint32_t error = 0xFFFFFFFF;
        bool flag = false;
        reply >> error >> flag;
        if (error == 0) {
            EXPECT_TRUE(ReadFileInfoFromPacket(Packet(reply), info, flag));
        }
        return error;
    }

    // Waits for the whole list before returning, because the engine is local and the scripts
    // belong to the caller. A failed ASSERT leaves only this helper, so the caller's own checks
    // still run.
    void runScripts(std::vector<Script *> scripts)
    {
        ScriptEngine engine(&handler);
        ASSERT_TRUE(engine.ExecuteScripts(static_cast<int>(scripts.size()), scripts.data(), true));
        Packet done = handler.WaitForPacket(PtScriptListCompleted, 30000);
        ASSERT_FALSE(done.IsNull());
        uint32_t error = 1;
        done >> error;
        EXPECT_EQ(error, 0u);
    }

    // Members are destroyed in reverse order: `server` goes before the handler it reports to and
    // the peer it talks to, and `tree` goes last.
    TempTree tree;
    std::string root;
    std::unique_ptr<TestPeer> peer;
    PacketHandler handler{nullptr, 1124};
    FileServer server;
    int type = CtLocal;
    std::string text;
};

TEST_P(LinkTest, ConnectReportsTheLinkAndListsTheDrives)
{
    EXPECT_TRUE(server.IsConnected());
    EXPECT_EQ(server.Link().LinkType(), type);
    if (GetParam() == Kind::Serial) {
        EXPECT_EQ(server.Link().AsSerial().GetBaudRate(), 115200u);
        EXPECT_EQ(server.Link().AsSerial().GetBlockSize(), 512u);
    }
    Packet request(PtDriveList, PacketSize::Large);
    Packet reply = ask(request);
    ASSERT_FALSE(reply.IsNull());
    std::vector<std::string> descriptions;
    std::vector<uint32_t> types;
    // The reply has no count; drive records simply repeat until the data ends. The check for
    // failure stops at a record that was cut short.
    while (reply.HasMoreData()) {
        int32_t value = 0, icon = 0;
        String description;
        uint32_t driveType = 0;
        reply >> value >> description >> driveType >> icon;
        ASSERT_FALSE(reply.Failed());
        descriptions.push_back(description.str());
        types.push_back(driveType);
    }
    EXPECT_EQ(descriptions, (std::vector<std::string>{"FLOPPY (B:)", "Hard Disk (C:)"}));
    EXPECT_EQ(types, (std::vector<uint32_t>{DtRemovable, DtFixed}));
}

TEST_P(LinkTest, ListsAFolderWithContinuations)
{
    // The names run from f1000 to f1229. That many arrive in three replies, so the loop below has
    // to ask for two continuations.
    for (int i = 0; i < 230; ++i)
        tree.write("inst/C/MEAS/BIG/f" + std::to_string(1000 + i), "x");
    Packet cd(PtChangeDirectory, PacketSize::Small);
    cd << "C:\\MEAS\\BIG";
    Packet cdReply = ask(cd);
    uint32_t error = 1;
    char name[260];
    cdReply >> error;
    cdReply.ReadString(name, sizeof(name));
    ASSERT_EQ(error, 0u);
    EXPECT_STREQ(name, "C:\\MEAS\\BIG");

    Packet request(PtReadDirectory, PacketSize::Medium);
    // The second field is true here and false in a continuation, and the reply's `clear` is
    // expected to match: set in the first reply only.
    request << true << true << "" << false << false;
    Packet reply = ask(request);
    std::set<std::string> names;
    int replies = 0;
    for (;;) {
        ASSERT_FALSE(reply.IsNull());
        ++replies;
        bool flag = false, clear = false, more = false;
        reply >> flag >> clear;
        EXPECT_EQ(clear, replies == 1);
        // The last byte of the reply is the one-byte `more` flag, so records go on only while more
        // than that byte remains.
        while (reply.RemainingDataSize() > 1) {
            FileInfo info;
            ASSERT_TRUE(ReadFileInfoFromPacket(Packet(reply), info, flag));
            names.insert(info.FileName(true));
        }
        reply >> more;
        if (!more)
            break;
        // The continuation is written into the reply's own packet.
        reply << true << false << "" << false << false;
        reply = ask(reply);
    }
    EXPECT_EQ(names.size(), 230u);
    EXPECT_EQ(replies, 3);
}

TEST_P(LinkTest, FileInfoRenameAndRemove)
{
    FileInfo info;
    ASSERT_EQ(fileInfo("B:\\MEAS\\M0001\\a.vbf", info), 0u);
    EXPECT_EQ(info.FileName(true), "a.vbf");
    EXPECT_EQ(info.FileSize(), 300000u);
    EXPECT_FALSE(info.IsDirectory());
    ASSERT_EQ(fileInfo("B:\\MEAS\\M0001", info), 0u);
    EXPECT_TRUE(info.IsDirectory());
    EXPECT_NE(fileInfo("B:\\MEAS\\nothing", info), 0u);
    // Two steps up from inst/B/MEAS is inst, where drives.txt does exist. The expected error
    // therefore means that a path may not climb out of its drive, not that nothing was found.
    EXPECT_NE(fileInfo("B:\\MEAS\\..\\..\\drives.txt", info), 0u);

    Packet rename(PtRename, PacketSize::Medium);
    rename << "B:\\MEAS\\INDEX.DDT" << "B:\\MEAS\\INDEX.OLD";
    Packet renameReply = ask(rename);
    uint32_t error = 1;
    renameReply >> error;
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(TempTree::read(tree.path("inst/B/MEAS/INDEX.OLD")).size(), 176u);

    Packet removeFile(PtRemoveFile, PacketSize::Medium);
    removeFile << "B:\\MEAS\\INDEX.OLD";
    // Only the arrival of the two removal replies is checked; the empty folder listing at the end
    // proves that both took effect. M0001 still has content, so its removal must take the whole
    // subtree.
    ASSERT_FALSE(ask(removeFile).IsNull());
    Packet removeDir(PtRemoveDirectory, PacketSize::Medium);
    removeDir << "B:\\MEAS\\M0001" << true;
    ASSERT_FALSE(ask(removeDir).IsNull());
    EXPECT_EQ(tree.list("inst/B/MEAS"), std::vector<std::string>{});
}

TEST_P(LinkTest, CopiesAFolderTreeToThePcAndBackByteIdentical)
{
    Script down;
    down.SetSrcServer(&server, false);
    down.SetDstServer(CtLocal, "");
    down.SetSrcDir("B:\\MEAS");
    down.SetDstDir(tree.path("pc"));
    down.AddSelectedFile("M0001");
    // Settles each prompt type beforehand, since nobody here answers a prompt.
    for (int t = 0; t < kPromptTypeCount; ++t)
        down.SetPromptOption(static_cast<PromptType>(t), ToTransfer);
    runScripts({&down});
    EXPECT_EQ(vexhaul::test::snapshot(tree.path("pc/M0001")), vexhaul::test::snapshot(tree.path("inst/B/MEAS/M0001")));
    // Counts a.vbf, sub/b.txt and sub/empty.bin: the empty file counts, the folders do not.
    EXPECT_EQ(down.FilesTransferred(), 3u);

    // Sends the downloaded copy, not the original, to the other drive. BACK does not exist yet, so
    // the copy has to create it.
    Script up;
    up.SetSrcServer(CtLocal, "");
    up.SetDstServer(&server, false);
    up.SetSrcDir(tree.path("pc"));
    up.SetDstDir("C:\\MEAS\\BACK");
    up.AddSelectedFile("M0001");
    for (int t = 0; t < kPromptTypeCount; ++t)
        up.SetPromptOption(static_cast<PromptType>(t), ToTransfer);
    runScripts({&up});
    EXPECT_EQ(vexhaul::test::snapshot(tree.path("inst/C/MEAS/BACK/M0001")),
              vexhaul::test::snapshot(tree.path("inst/B/MEAS/M0001")));
}

TEST_P(LinkTest, ALateReplyNeverAnswersALaterRequest)
{
    FileInfo info;
    Packet first(PtFileInfo, PacketSize::Medium);
    first << "B:\\MEAS\\INDEX.DDT" << true;
    server.Post(first); // its waiter gave up; the reply must not answer the next request
    Packet second(PtFileInfo, PacketSize::Medium);
    second << "B:\\MEAS\\M0001" << true;
    uint32_t secondSequence = server.Post(second);
    Packet reply = handler.WaitForPacket(PtFileInfo, 20000);
    ASSERT_FALSE(reply.IsNull());
    // Both requests have the same type, so only the sequence number that Post returned can tell
    // their replies apart.
    EXPECT_EQ(reply.Sequence(), secondSequence);
    uint32_t error = 1;
    bool flag = false;
    reply >> error >> flag;
    ASSERT_TRUE(ReadFileInfoFromPacket(Packet(reply), info, flag));
    EXPECT_EQ(info.FileName(true), "M0001");
    // The first reply must not turn up afterwards either, so a further wait for the same type ends
    // empty.
    EXPECT_TRUE(handler.WaitForPacket(PtFileInfo, 300).IsNull());
}

TEST_P(LinkTest, DisconnectReportsANormalEnd)
{
    server.Disconnect();
    Packet dropped = handler.WaitForPacket(PtConnectionDropped, 5000);
    ASSERT_FALSE(dropped.IsNull());
    uint32_t error = 1;
    dropped >> error;
    EXPECT_EQ(error, 0u);
    EXPECT_FALSE(server.IsConnected());
    Packet request(PtDriveList);
    EXPECT_EQ(server.Post(request), 0u);
}

// Six test bodies over four kinds give 24 tests.
INSTANTIATE_TEST_SUITE_P(Links, LinkTest, testing::Values(Kind::Local, Kind::Unix, Kind::Tcp, Kind::Serial),
                         kindName);

// One server and handler serve all three attempts, so a failed connect must leave them fit for
// another. An unsupported kind is told apart from a peer that cannot be reached.
TEST(LinkErrors, ParallelIsNotSupportedAndAMissingPeerCannotBeReached)
{
    PacketHandler handler(nullptr, 1124);
    FileServer server;
    EXPECT_EQ(vexhaul::test::connectAndWait(server, handler, CtParallel, "LPT1"), ErrNotSupported);
    EXPECT_EQ(ErrorText(ErrNotSupported), "Not supported on this platform");
    EXPECT_EQ(vexhaul::test::connectAndWait(server, handler, CtNamedPipe, "/nonexistent/quayfsd.sock"),
              ErrCouldNotConnect);
    EXPECT_EQ(vexhaul::test::connectAndWait(server, handler, CtSerial, "/nonexistent/tty"), ErrCouldNotConnect);
    EXPECT_FALSE(server.IsConnected());
}

} // namespace
