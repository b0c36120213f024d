// Transfer scripts: prompts answered each way, abort, a peer killed mid-transfer, unsafe names from
// a peer, deletion and the end of every list.

#include "platform/quaylink/packet_p.h"
#include "quaylinktest.h"
#include "scriptedpeer.h"
#include "support/filesizelimit.h"
#include "support/unixsocket.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <set>
#include <fcntl.h>
#include <poll.h>
#include <linux/capability.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Quaylink;
using vexhaul::test::PeerKind;
using vexhaul::test::ScriptedPeer;
using vexhaul::test::TempTree;
using vexhaul::test::TestPeer;

namespace {

// Each test gets a fresh tree with a small instrument folder under inst/ and an empty pc/ to copy
// into. A test fills in a script, runs it with an engine of its own and reads the outcome from the
// packets queued in the handler.
class ScriptTest : public testing::Test {
protected:
    void SetUp() override
    {
        // M1 holds exactly two files, a.bin and sub/c.txt; the tests' expected counts and the
        // names they look for rest on that.
        tree.write("inst/B/MEAS/M1/a.bin", vexhaul::test::randomBytes(5000, 3));
        tree.write("inst/B/MEAS/M1/sub/c.txt", "c");
        tree.mkdir("pc");
    }

    void connect(const std::string &type)
    {
        // Only "unix" starts a peer and connects; any other text leaves the server unconnected.
        if (type == "unix") {
            peer = std::make_unique<TestPeer>(PeerKind::Unix, tree.path("inst"));
            ASSERT_EQ(vexhaul::test::connectAndWait(server, handler, peer->connectionType(), peer->connectionText()), 0);
        }
    }

    /// A download of @p name from B:\MEAS into pc/, every option "transfer" but those given.
    void setUpDownload(Script &script, const std::string &name, std::vector<std::pair<PromptType, TransferOption>> options = {})
    {
        script.SetSrcServer(&server, false);
        script.SetDstServer(CtLocal, "");
        script.SetSrcDir("B:\\MEAS");
        script.SetDstDir(tree.path("pc"));
        if (!name.empty())
            script.AddSelectedFile(name);
        // Every prompt type is first set to transfer, so that no question the test does not expect
        // holds up the list. The given options must come after this loop, or it would overwrite
        // them.
        for (int t = 0; t < kPromptTypeCount; ++t)
            script.SetPromptOption(static_cast<PromptType>(t), ToTransfer);
        for (auto [type, option] : options)
            script.SetPromptOption(type, option);
    }

    uint32_t waitListCompleted()
    {
        // Packets are fetched by type, so those of other types that came earlier stay queued and
        // can be read after the list has ended.
        Packet done = handler.WaitForPacket(PtScriptListCompleted, 60000);
        EXPECT_FALSE(done.IsNull());
        uint32_t error = 0xFFFFFFFF;
        done >> error;
        return error;
    }

    /// Files below pc/ that are not where a finished copy would put them (temporaries).
    std::vector<std::string> leftovers(const std::string &folder)
    {
        std::vector<std::string> out;
        for (const std::string &n : tree.list(folder))
            if (n.find("quaypart") != std::string::npos)
                out.push_back(n);
        return out;
    }

    // Members are destroyed from the last to the first: the server goes before the handler it
    // reports to, then the peer is stopped, and the tree its threads read from goes last.
    TempTree tree;
    std::unique_ptr<TestPeer> peer;
    PacketHandler handler{nullptr, 1124};
    FileServer server;
};

// One prompt and one answer to it. The last field says whether a.bin must be copied, which also
// decides the number of files the script counts.
struct PromptCase {
    const char *name;
    PromptType kind;
    TransferOption reply;
    bool copied;
};

class PromptAnswer : public ScriptTest, public testing::WithParamInterface<PromptCase> {};

// Puts an a.bin in the destination that raises just the prompt under test, answers it from this
// thread, then checks that the answer touched a.bin alone: sub/c.txt is copied in every case.
TEST_P(PromptAnswer, TheReplyDecides)
{
    connect("unix");
    tree.write("pc/M1/a.bin", "older and shorter");
    // For the size prompt the destination keeps its 17 bytes against the source's 5000. For the
    // other prompt it gets the source's contents, and below its modification time too, so that
    // neither size nor time differs.
    if (GetParam().kind == PtFileBoth)
        tree.write("pc/M1/a.bin", TempTree::read(tree.path("inst/B/MEAS/M1/a.bin")));
    struct stat st;
    stat(tree.path("inst/B/MEAS/M1/a.bin").c_str(), &st);
    if (GetParam().kind == PtFileBoth) {
        // UTIME_OMIT leaves the access time as it is; only the modification time is taken from the
        // source.
        struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
        utimensat(AT_FDCWD, tree.path("pc/M1/a.bin").c_str(), times, 0);
    }
    Script script;
    setUpDownload(script, "M1", {{GetParam().kind, ToAsk}});
    ScriptEngine engine(&handler);
    Script *list[] = {&script};
    // With false the call returns while the list is still running. It has to: the engine waits for
    // an answer that this same thread gives further down.
    ASSERT_TRUE(engine.ExecuteScripts(1, list, false));

    Packet prompt = handler.WaitForPacket(PtFilePrompt, 20000);
    ASSERT_FALSE(prompt.IsNull());
    PromptType kind = PtDirBoth;
    String src, dst, path;
    bool hasSource = false, hasDestination = false;
    // The fields must be read in the order they were written. The source's file information
    // follows the two flags, so it can be read only after them.
    prompt >> kind >> src >> dst >> path >> hasSource >> hasDestination;
    EXPECT_EQ(kind, GetParam().kind);
    EXPECT_EQ(src.str(), "M1\\a.bin");
    EXPECT_TRUE(hasSource);
    EXPECT_TRUE(hasDestination);
    FileInfo s;
    ASSERT_TRUE(ReadFileInfoFromPacket(Packet(prompt), s, true));
    EXPECT_EQ(s.FileName(true), "a.bin");
    EXPECT_EQ(s.FileSize(), 5000u);
    engine.FilePromptReply(GetParam().reply);

    EXPECT_EQ(waitListCompleted(), 0u);
    bool same = TempTree::read(tree.path("pc/M1/a.bin")) == TempTree::read(tree.path("inst/B/MEAS/M1/a.bin"));
    // With PtFileBoth the two files are equal before the list starts, so their contents cannot
    // show whether a copy was made. The count below does: 2 for a.bin and c.txt, 1 when a.bin was
    // skipped.
    if (GetParam().kind != PtFileBoth) {
        EXPECT_EQ(same, GetParam().copied);
    }
    EXPECT_EQ(script.FilesTransferred(), GetParam().copied ? 2u : 1u);
    EXPECT_EQ(TempTree::read(tree.path("pc/M1/sub/c.txt")), "c");
}

INSTANTIATE_TEST_SUITE_P(Prompts, PromptAnswer,
                         testing::Values(PromptCase{"SizeDiffersTransfer", PtFileSizeDiffers, ToTransfer, true},
                                         PromptCase{"SizeDiffersSkip", PtFileSizeDiffers, ToSkip, false},
                                         PromptCase{"SameFileTransfer", PtFileBoth, ToTransfer, true},
                                         PromptCase{"SameFileSkip", PtFileBoth, ToSkip, false}),
                         [](const testing::TestParamInfo<PromptCase> &info) { return std::string(info.param.name); });

// pc/ has no M1, so the folder exists at the source only and the engine asks before creating it.
// Skipping it must leave out everything below it as well, so pc/ stays empty.
TEST_F(ScriptTest, ADirectoryPromptAnsweredSkipLeavesTheFolderOut)
{
    connect("unix");
    Script script;
    setUpDownload(script, "M1", {{PtDirSourceOnly, ToAsk}});
    ScriptEngine engine(&handler);
    Script *list[] = {&script};
    engine.ExecuteScripts(1, list, false);
    Packet prompt = handler.WaitForPacket(PtDirPrompt, 20000);
    ASSERT_FALSE(prompt.IsNull());
    PromptType kind = PtDirBoth;
    prompt >> kind;
    EXPECT_EQ(kind, PtDirSourceOnly);
    engine.DirPromptReply(ToSkip);
    EXPECT_EQ(waitListCompleted(), 0u);
    EXPECT_EQ(tree.list("pc"), std::vector<std::string>{});
}

// The name M1 is a folder at the source and a file at the destination. Answering true stops the
// whole list, which then ends with ErrCancelled rather than 0, and the file in the way must keep
// its contents.
TEST_F(ScriptTest, AMismatchAnsweredStopEndsTheListCancelled)
{
    connect("unix");
    tree.write("pc/M1", "a file where the source has a folder");
    Script script;
    setUpDownload(script, "M1");
    ScriptEngine engine(&handler);
    Script *list[] = {&script};
    engine.ExecuteScripts(1, list, false);
    Packet prompt = handler.WaitForPacket(PtDirFileMismatch, 20000);
    ASSERT_FALSE(prompt.IsNull());
    engine.DirFileMismatchPromptReply(true);
    EXPECT_EQ(waitListCompleted(), static_cast<uint32_t>(ErrCancelled));
    EXPECT_EQ(TempTree::read(tree.path("pc/M1")), "a file where the source has a folder");
}

TEST_F(ScriptTest, AbortMidTransferDiscardsThePartialFileAndReportsCancelled)
{
    // 32 MiB is meant to keep the copy busy long enough for the abort, sent at the first progress
    // packet, to land in the middle of the file.
    tree.write("inst/B/MEAS/BIG/big.bin", vexhaul::test::randomBytes(32 * 1024 * 1024, 5));
    connect("unix");
    Script script;
    setUpDownload(script, "BIG");
    ScriptEngine engine(&handler);
    Script *list[] = {&script};
    engine.ExecuteScripts(1, list, false);
    ASSERT_FALSE(handler.WaitForPacket(PtFileProgress, 20000).IsNull());
    engine.Abort();
    EXPECT_EQ(waitListCompleted(), static_cast<uint32_t>(ErrCancelled));
    Packet finished = handler.WaitForPacket(PtScriptFinished, 1000);
    // The start values differ from the expected ones (9 against 0, 0 against ErrCancelled, and
    // below true against false), so values that were never filled in cannot pass.
    uint32_t index = 9, error = 0;
    finished >> index >> error;
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(error, static_cast<uint32_t>(ErrCancelled));
    Packet end = handler.WaitForPacket(PtEndFile, 1000);
    bool ok = true;
    end >> ok;
    EXPECT_FALSE(ok);
    // Neither big.bin nor a temporary for it may be left in the folder.
    EXPECT_EQ(tree.list("pc/BIG"), std::vector<std::string>{});
}

TEST_F(ScriptTest, APeerKilledMidTransferLeavesNoPartialFile)
{
    tree.write("inst/B/MEAS/BIG/big.bin", vexhaul::test::randomBytes(32 * 1024 * 1024, 6));
    std::string socket = tree.path("peer.sock");
    std::string root = tree.path("inst");
    // The daemon runs as a process of its own because it is to be killed outright; a TestPeer
    // lives on threads of the test and would take the test down with it.
    const char *argv[] = {QUAYFSD_PATH, "--root", root.c_str(), "--unix", socket.c_str(), "--once", nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, QUAYFSD_PATH, nullptr, nullptr, const_cast<char **>(argv), environ), 0);
    // The socket file appears at bind, before the peer listens: wait (at most 5 s) for the
    // listening socket itself, or for the peer to have ended.
    for (int i = 0;
         i < 500 && !vexhaul::test::UnixSocketListening(socket) && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
        usleep(10000);
    ASSERT_TRUE(vexhaul::test::UnixSocketListening(socket));
    ASSERT_EQ(vexhaul::test::connectAndWait(server, handler, CtNamedPipe, socket), 0);

    Script script;
    setUpDownload(script, "BIG");
    ScriptEngine engine(&handler);
    Script *list[] = {&script};
    engine.ExecuteScripts(1, list, false);
    ASSERT_FALSE(handler.WaitForPacket(PtFileProgress, 20000).IsNull());
    // SIGKILL leaves the daemon no chance to say goodbye: the client learns of it only from the
    // kernel closing the socket. The waitpid reaps the child so that it does not stay behind as a
    // zombie.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);

    // The loss is told twice, as the list's own result and as a PtConnectionDropped packet with
    // the same code.
    EXPECT_EQ(waitListCompleted(), static_cast<uint32_t>(ErrConnectionFailed));
    Packet dropped = handler.WaitForPacket(PtConnectionDropped, 5000);
    ASSERT_FALSE(dropped.IsNull());
    uint32_t error = 0;
    dropped >> error;
    EXPECT_EQ(error, static_cast<uint32_t>(ErrConnectionFailed));
    EXPECT_EQ(tree.list("pc/BIG"), std::vector<std::string>{});
}

TEST_F(ScriptTest, ASourceThatIsMissingIsReportedAndTheListStillCompletes)
{
    connect("unix");
    Script script;
    setUpDownload(script, "M0099");
    ScriptEngine engine(&handler);
    Script *list[] = {&script};
    // The error and the end of the list are both read after this call. The list itself ends with
    // 0; the missing source shows only in the PtFileError packet and in the script's own Error().
    engine.ExecuteScripts(1, list, true);
    Packet error = handler.WaitForPacket(PtFileError, 1000);
    ASSERT_FALSE(error.IsNull());
    uint32_t code = 0;
    bool sourceMissing = false;
    String src, dst;
    error >> code >> sourceMissing >> src >> dst;
    EXPECT_EQ(static_cast<int32_t>(code), ErrSourceFileInfo);
    EXPECT_TRUE(sourceMissing);
    EXPECT_EQ(src.str(), "M0099");
    EXPECT_EQ(waitListCompleted(), 0u);
    EXPECT_EQ(script.Error(), ErrSourceFileInfo);
}

// The files of a folder are opened ahead in groups, and a file read to its end is closed with
// the next group or at the folder's end: copying folders of small files never wakes the server
// for one file's close alone, not even for the last files of a folder, when there is nothing
// left to open.
TEST_F(ScriptTest, SmallFilesAreClosedInGroupsNeverOneByOne)
{
    // Three folders of 40 files make 120, and a.bin and c.txt bring the total to 122. Closing each
    // file by itself could wake the peer up to 122 times, while the bound checked at the end is 3
    // + 2 = 5.
    constexpr int kFolders = 3;
    constexpr int kFiles = 40;
    for (int f = 0; f < kFolders; ++f)
        for (int i = 0; i < kFiles; ++i)
            tree.write("inst/B/MEAS/S" + std::to_string(f) + "/f" + std::to_string(i) + ".bin",
                       std::string(100 + static_cast<size_t>(i), static_cast<char>('a' + f)));
    // quayfsd's file service behind a peer that counts what each of its wake-ups brought.
    FileService service(DrivesFromRoot(tree.path("inst")), false);
    // The service is captured by reference and called on the peer's thread. It is declared before
    // the peer, so it is destroyed only after the peer's destructor has joined that thread.
    ScriptedPeer peer(tree.path("peer.sock"),
                      [&](Packet &request) { return ScriptedPeer::Answer({service.Handle(request)}); });
    ASSERT_EQ(vexhaul::test::connectAndWait(server, handler, CtNamedPipe, peer.path()), 0);
    Script script;
    // No name is selected, so the script copies everything in B:\MEAS, which is why the snapshots
    // of the two whole folders can be compared.
    setUpDownload(script, "");
    ScriptEngine engine(&handler);
    Script *list[] = {&script};
    engine.ExecuteScripts(1, list, true);
    EXPECT_EQ(waitListCompleted(), 0u);
    EXPECT_EQ(vexhaul::test::snapshot(tree.path("pc")), vexhaul::test::snapshot(tree.path("inst/B/MEAS")));
    // At most once a folder (M1, M1\sub and the three above hold files), when it ends.
    EXPECT_LE(peer.wakeUpsFor(PtCloseFile), kFolders + 2);
}

/// Clears, for this thread and the threads it starts meanwhile, the effective rights by which
/// root writes where modes forbid it (a no-op for another user); they come back when it goes.
class WithoutFileOverrides {
public:
    // The rights are read and set through the raw system calls with pid 0, which means the calling
    // thread alone. Threads inherit them when they start, so an object of this class must exist
    // before the threads it is to cover, and it must be destroyed on the thread that made it.
    WithoutFileOverrides()
    {
        if (::geteuid() != 0)
            return;
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        if (syscall(SYS_capget, &header, m_saved) != 0)
            return;
        // Version 3 of the interface splits the rights over two 32-bit words. CAP_DAC_OVERRIDE is
        // number 1, so it is bit 1 of word 0. Only the effective set is cleared: the permitted set
        // stays, and that is what allows the destructor to raise the rights again.
        __user_cap_data_struct data[2] = {m_saved[0], m_saved[1]};
        for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            data[cap / 32].effective &= ~(1u << (cap % 32));
        m_dropped = syscall(SYS_capset, &header, data) == 0;
    }
    ~WithoutFileOverrides()
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        // Nothing is restored unless the drop succeeded, since m_saved may hold only zeros
        // otherwise.
        if (m_dropped)
            syscall(SYS_capset, &header, m_saved);
    }
    /// Whether modes now count for this process's writes.
    bool modesCount() const { return ::geteuid() != 0 || m_dropped; }

private:
    __user_cap_data_struct m_saved[2]{};
    bool m_dropped = false;
};

/// How each file of a finished list ended, by its name: from the PtBeginFile and PtEndFile
/// notifications (told in the files' order), PtFileError and PtRenamed.
struct FileEnds {
    std::map<std::string, bool> ended;       ///< name -> PtEndFile's verdict
    std::map<std::string, int32_t> errors;   ///< name -> the error named
    std::set<std::string> renamed;           ///< names that replaced a file
};

std::string lastName(const std::string &path)
{
    // Cuts at the last separator of either kind, so "M1\ro\r.bin" gives "r.bin". Without a
    // separator find_last_of returns npos, npos + 1 wraps to 0, and the whole text is returned.
    return path.substr(path.find_last_of("\\/") + 1);
}

// Empties the handler's queue of the four kinds of packet without waiting, so it must be called
// after the list has ended. Files are keyed by their last name alone: a test that uses it needs
// names that differ across all its folders.
FileEnds takeFileEnds(PacketHandler &handler)
{
    FileEnds ends;
    std::vector<std::string> begun;
    for (Packet p; !(p = handler.WaitForPacket(PtBeginFile, 0)).IsNull();) {
        String src;
        p >> src;
        begun.push_back(lastName(src.str()));
    }
    size_t i = 0;
    // Only the verdict is read from an end packet, so the n-th end is matched with the n-th
    // beginning. This holds as long as ends are told in the order of the beginnings, even when
    // files are written on different threads.
    for (Packet p; !(p = handler.WaitForPacket(PtEndFile, 0)).IsNull(); ++i) {
        bool ok = false;
        p >> ok;
        EXPECT_LT(i, begun.size()) << "an end without a beginning";
        if (i < begun.size()) {
            // emplace does not replace an entry that is there already; a false second therefore
            // shows a name that ended twice.
            EXPECT_TRUE(ends.ended.emplace(begun[i], ok).second) << begun[i] << " ended twice";
        }
    }
    EXPECT_EQ(i, begun.size()) << "a file begun and never ended";
    for (Packet p; !(p = handler.WaitForPacket(PtFileError, 0)).IsNull();) {
        uint32_t code = 0;
        bool sourceMissing = false;
        String src, dst;
        p >> code >> sourceMissing >> src >> dst;
        ends.errors[lastName(src.str())] = static_cast<int32_t>(code);
    }
    for (Packet p; !(p = handler.WaitForPacket(PtRenamed, 0)).IsNull();) {
        String dst;
        p >> dst;
        ends.renamed.insert(lastName(dst.str()));
    }
    return ends;
}

// Small files are written in the background, larger ones on the script's thread: either way a
// file's end is told alike (its verdict, the error named, a replaced file renamed), and a file
// that fails fails alone, leaving the file it was to replace and nothing else.
TEST_F(ScriptTest, EveryFileEndsAloneAndAlikeWhereverItIsWritten)
{
    // (Before any thread of the test starts.)
    const WithoutFileOverrides asAUser;
    if (!asAUser.modesCount())
        GTEST_SKIP() << "root here writes into a read-only folder";
    // 600 KiB against 16 bytes: one size for each of the two ways of writing. Each size appears in
    // the writable folder and in the read-only one, so both ways are seen succeeding and failing.
    const std::string big = vexhaul::test::randomBytes(600 * 1024, 5);
    const std::string small = "a new small file";
    tree.write("inst/B/MEAS/M1/big.bin", big);
    tree.write("inst/B/MEAS/M1/s1.bin", small);
    tree.write("inst/B/MEAS/M1/ro/r.bin", small);
    tree.write("inst/B/MEAS/M1/ro/rbig.bin", big);
    tree.write("pc/M1/s1.bin", "old s1");
    tree.write("pc/M1/big.bin", "old big");
    tree.write("pc/M1/ro/r.bin", "old r");
    // Mode 0500 still lets the folder be listed and entered, but nothing can be created, renamed
    // or removed in it.
    ASSERT_EQ(::chmod(tree.path("pc/M1/ro").c_str(), 0500), 0);
    connect("unix");
    Script script;
    setUpDownload(script, "M1");
    ScriptEngine engine(&handler);
    Script *list[] = {&script};
    engine.ExecuteScripts(1, list, true);
    EXPECT_EQ(waitListCompleted(), 0u); // files that fail end no list
    // The list ends with 0 although two files failed; the script keeps the error.
    EXPECT_EQ(script.Error(), ErrAccessDenied);
    ::chmod(tree.path("pc/M1/ro").c_str(), 0700);
    const FileEnds ends = takeFileEnds(handler);
    const std::map<std::string, bool> expectedEnds = {{"a.bin", true},  {"big.bin", true}, {"s1.bin", true},
                                                      {"c.txt", true},  {"r.bin", false},  {"rbig.bin", false}};
    EXPECT_EQ(ends.ended, expectedEnds);
    const std::map<std::string, int32_t> expectedErrors = {{"r.bin", ErrAccessDenied}, {"rbig.bin", ErrAccessDenied}};
    EXPECT_EQ(ends.errors, expectedErrors);
    // Only a file that took the place of an old one is told as renamed. a.bin and c.txt were new,
    // and r.bin had an old file but failed, so its old contents must still be there.
    EXPECT_EQ(ends.renamed, (std::set<std::string>{"big.bin", "s1.bin"}));
    EXPECT_EQ(TempTree::read(tree.path("pc/M1/big.bin")), big);
    EXPECT_EQ(TempTree::read(tree.path("pc/M1/s1.bin")), small);
    EXPECT_EQ(tree.list("pc/M1/ro"), std::vector<std::string>{"r.bin"});
    EXPECT_EQ(TempTree::read(tree.path("pc/M1/ro/r.bin")), "old r");
    EXPECT_TRUE(leftovers("pc/M1").empty());
}

// A write cut short (as on a full disk) fails its file, in the background as on the script's
// thread, and the file it was to replace stays.
TEST_F(ScriptTest, AWriteCutShortFailsItsFileWhereverItIsWritten)
{
    // The limit set below is 16 KiB. big.bin (600 KiB) and small.bin (30 KiB) both go beyond it,
    // one for each way of writing, while the 4 bytes of tiny.bin fit and show that the list goes
    // on after a failure.
    const std::string big = vexhaul::test::randomBytes(600 * 1024, 6);
    const std::string small = vexhaul::test::randomBytes(30 * 1024, 7);
    tree.write("inst/B/MEAS/M2/big.bin", big);
    tree.write("inst/B/MEAS/M2/small.bin", small);
    tree.write("inst/B/MEAS/M2/tiny.bin", "tiny");
    tree.write("pc/M2/big.bin", "old big");
    tree.write("pc/M2/small.bin", "old small");
    connect("unix");
    Script script;
    setUpDownload(script, "M2");
    ScriptEngine engine(&handler);
    Script *list[] = {&script};
    {
        vexhaul::test::ScopedFileSizeLimit limit(16 * 1024);
        if (!limit.isSet())
            GTEST_SKIP() << "no file size limit can be set here";
        engine.ExecuteScripts(1, list, true);
        // The end is awaited inside the block so that the limit is still in force for everything
        // the list writes, background writes included.
        EXPECT_EQ(waitListCompleted(), 0u);
    }
    const FileEnds ends = takeFileEnds(handler);
    const std::map<std::string, bool> expectedEnds = {{"big.bin", false}, {"small.bin", false}, {"tiny.bin", true}};
    EXPECT_EQ(ends.ended, expectedEnds);
    const std::map<std::string, int32_t> expectedErrors = {{"big.bin", ErrIo}, {"small.bin", ErrIo}};
    EXPECT_EQ(ends.errors, expectedErrors);
    EXPECT_TRUE(ends.renamed.empty());
    EXPECT_EQ(TempTree::read(tree.path("pc/M2/big.bin")), "old big");
    EXPECT_EQ(TempTree::read(tree.path("pc/M2/small.bin")), "old small");
    EXPECT_EQ(TempTree::read(tree.path("pc/M2/tiny.bin")), "tiny");
    EXPECT_TRUE(leftovers("pc/M2").empty());
}

TEST_F(ScriptTest, AnEmptyListStillReportsItsEnd)
{
    ScriptEngine engine(&handler);
    // With a count of 0 the list pointer may be null; the completion packet comes all the same,
    // with code 0.
    ASSERT_TRUE(engine.ExecuteScripts(0, nullptr, true));
    EXPECT_EQ(waitListCompleted(), 0u);
}

// A client told that a list completed may start the next one at once: the engine has ended the
// list by the time its completion can be seen, never a moment after.
TEST_F(ScriptTest, AListSeenCompletedHasEndedSoTheNextOneStartsAtOnce)
{
    ScriptEngine engine(&handler);
    // The moment between the packet being seen and the engine having ended would be very short, so
    // many rounds are run to hit it. Each round starts right after the last one's completion and
    // fails if the engine refuses the new list or still says it is running.
    for (int i = 0; i < 2000; ++i) {
        ASSERT_TRUE(engine.ExecuteScripts(0, nullptr, false)) << "list " << i;
        ASSERT_EQ(waitListCompleted(), 0u);
        ASSERT_FALSE(engine.IsRunning()) << "list " << i;
    }
}

// Deletes a folder with contents, a file and a name that does not exist. No destination is set, as
// this operation needs none. The missing name must get a report with an error of its own and must
// not keep the list from ending with 0.
TEST_F(ScriptTest, DeletingReportsEveryEntry)
{
    connect("unix");
    tree.write("inst/B/MEAS/x.txt", "x");
    Script script;
    script.SetSrcServer(&server, false);
    script.SetSrcDir("B:\\MEAS");
    script.SetOperation(ScriptOperation::Delete);
    script.AddSelectedFile("M1");
    script.AddSelectedFile("x.txt");
    script.AddSelectedFile("missing");
    ScriptEngine engine(&handler);
    Script *list[] = {&script};
    engine.ExecuteScripts(1, list, true);
    EXPECT_EQ(waitListCompleted(), 0u);
    Packet dir = handler.WaitForPacket(PtDirDeleted, 1000);
    uint32_t e = 1;
    String name;
    dir >> e >> name;
    EXPECT_EQ(e, 0u);
    EXPECT_EQ(name.str(), "M1");
    // Packets of one type come out in the order they were told, so the first PtFileDeleted belongs
    // to x.txt and the second to the missing name. The files inside M1 bring none ahead of them.
    Packet file = handler.WaitForPacket(PtFileDeleted, 1000);
    file >> e >> name;
    EXPECT_EQ(e, 0u);
    EXPECT_EQ(name.str(), "x.txt");
    Packet missing = handler.WaitForPacket(PtFileDeleted, 1000);
    missing >> e >> name;
    EXPECT_NE(e, 0u);
    EXPECT_EQ(tree.list("inst/B/MEAS"), std::vector<std::string>{});
}

// A peer that lists names meant to climb out of the destination folder.
class HostilePeer {
public:
    // Listens before the thread starts, so a client can connect as soon as the constructor is
    // done. The peer serves a single client and then its thread ends.
    explicit HostilePeer(const std::string &path) : m_path(path)
    {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", path.c_str());
        m_listener = socket(AF_UNIX, SOCK_STREAM, 0);
        bind(m_listener, reinterpret_cast<sockaddr *>(&addr), sizeof(addr));
        listen(m_listener, 1);
        m_thread = std::thread([this] { run(); });
    }
    ~HostilePeer()
    {
        m_stop = true;
        m_thread.join();
        close(m_listener);
    }

private:
    Packet answer(Packet in)
    {
        Packet out(in.Type());
        std::string path;
        switch (in.Type()) {
        case PtFileInfo:
            in >> path;
            out << uint32_t(0) << true;
            // Only the folder the script copies from is told as a directory; any other path is a
            // plain file of 3 bytes, the size that the listing, the open and the data below all
            // agree on.
            if (path == "B:\\MEAS")
                WriteFileInfoToPacket(out, FileInfo("MEAS", FaDirectory, 0, 1), true);
            else
                WriteFileInfoToPacket(out, FileInfo("x", FaNormal, 3, 1), true);
            break;
        case PtListPath: {
            // A name longer than any file system takes is refused as well.
            const std::string names[] = {"../escape.txt", "sub/../../escape2.txt", "C:escape3.txt", "..",
                                         std::string(1024 * 1024, 'n'), "ok.txt"};
            // The count sent must equal the number of entries in names. Five of them have to be
            // refused, and ok.txt comes last to show that the refusals do not end the copy.
            out << uint32_t(0) << uint32_t(6) << false;
            for (const std::string &n : names)
                WriteFileInfoToPacket(out, FileInfo(n, FaNormal, 3, 1), true);
            break;
        }
        case PtOpenRead:
            // The open's reply names the file opened, as the client checks.
            in >> path;
            out << uint32_t(0) << uint32_t(1);
            WriteFileInfoToPacket(out, FileInfo(path, FaNormal, 3, 1), true);
            break;
        case PtReadBlock: {
            uint32_t handle = 0;
            uint64_t offset = 0;
            in >> handle >> offset;
            out << uint32_t(0) << offset;
            // Offset 0 brings the whole file, the 3 bytes "abc"; any later offset brings an empty
            // block, which marks the end.
            out.WriteBytes(offset == 0 ? "abc" : "", offset == 0 ? 3 : 0);
            break;
        }
            break;
        default:
            // Requests with no case of their own, such as the keep-alive on a new link, are
            // answered with a plain success.
            out << uint32_t(0);
            break;
        }
        return out;
    }

    void run()
    {
        pollfd p{m_listener, POLLIN, 0};
        while (!m_stop && poll(&p, 1, 100) <= 0) {
        }
        if (m_stop)
            return;
        int fd = accept(m_listener, nullptr, nullptr);
        std::string buffer;
        char chunk[4096];
        while (!m_stop) {
            pollfd q{fd, POLLIN, 0};
            if (poll(&q, 1, 100) <= 0)
                continue;
            ssize_t n = read(fd, chunk, sizeof(chunk));
            if (n <= 0)
                break;
            buffer.append(chunk, static_cast<size_t>(n));
            Frame frame;
            size_t consumed = 0;
            // One read may bring part of a frame or several frames. Bytes gather in the buffer,
            // each whole frame is taken off its front, and a partial one waits for the next read.
            // The reply carries the request's sequence number.
            while (decodePacket(buffer.data(), buffer.size(), frame, consumed) == DecodeResult::Ok) {
                buffer.erase(0, consumed);
                std::string out = encodePacket(answer(Packet::FromWire(frame.type, frame.sequence, frame.payload)),
                                               frame.sequence);
                (void)!write(fd, out.data(), out.size());
            }
        }
        close(fd);
    }

    std::string m_path;
    int m_listener = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST_F(ScriptTest, NamesFromAPeerThatCouldLeaveTheFolderAreRefusedBeforeAnyWrite)
{
    // The destination lies one level below pc/ so that an escape would be seen: from pc/inner,
    // "../escape.txt" and "sub/../../escape2.txt" both lead into pc/, whose listing must still
    // hold nothing but "inner".
    tree.mkdir("pc/inner");
    HostilePeer hostile(tree.path("hostile.sock"));
    ASSERT_EQ(vexhaul::test::connectAndWait(server, handler, CtNamedPipe, tree.path("hostile.sock")), 0);
    Script script;
    // With no name selected the script takes whatever the peer lists, so the hostile names reach
    // the engine by the listing alone.
    setUpDownload(script, "");
    script.SetDstDir(tree.path("pc/inner"));
    ScriptEngine engine(&handler);
    Script *list[] = {&script};
    engine.ExecuteScripts(1, list, true);
    EXPECT_EQ(waitListCompleted(), 0u);
    EXPECT_EQ(tree.list("pc/inner"), std::vector<std::string>{"ok.txt"});
    EXPECT_EQ(TempTree::read(tree.path("pc/inner/ok.txt")), "abc");
    EXPECT_EQ(tree.list("pc"), std::vector<std::string>{"inner"});
    int refused = 0;
    // Takes the errors one by one until none comes for 100 ms. The name of 1 MiB must have been
    // shortened to at most 258 characters before it was reported.
    for (Packet e = handler.WaitForPacket(PtFileError, 100); !e.IsNull(); e = handler.WaitForPacket(PtFileError, 100)) {
        uint32_t code = 0;
        bool missing = false;
        std::string name;
        e >> code >> missing >> name;
        EXPECT_EQ(static_cast<int32_t>(code), ErrInvalidName);
        EXPECT_LE(name.size(), 258u) << "a refused name is shown cut short";
        ++refused;
    }
    // Six names were listed and only ok.txt is acceptable, which leaves five refusals, each
    // reported by itself.
    EXPECT_EQ(refused, 5);
    EXPECT_EQ(script.Error(), ErrInvalidName);
}

} // namespace
