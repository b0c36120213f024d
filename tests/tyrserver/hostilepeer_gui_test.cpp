// The transfer engine against file servers that misbehave: a listing without end, a download
// whose file is missing, comes short or is answered wrongly, and a link the server closes.
#include "tyrserver/bracetext.h"
#include "tyrserver/ctyr.h"
#include "tyrserver/engine/transferengine.h"
#include "tyrserver/tyrserverdlg.h"

#include "platform/quaylink/scriptedpeer.h"
#include "support/scopedprompter.h"
#include "support/temptree.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

using namespace tyrserver;
using vexhaul::test::ScopedPrompter;
using vexhaul::test::ScriptedPeer;
using vexhaul::test::TempTree;

namespace {

/// A server whose folder B:\MEAS never ends: every listing reply holds @p perReply entries and
/// says more follow.
ScriptedPeer::Script endlessFolder(int perReply)
{
    return [perReply](Quaylink::Packet &request) {
        Quaylink::Packet out = ScriptedPeer::replyTo(request);
        if (request.Type() == Quaylink::PtChangeDirectory) {
            out << uint32_t(0) << std::string("B:\\MEAS");
        } else if (request.Type() == Quaylink::PtReadDirectory) {
            bool full = false, start = false;
            request >> full >> start;
            out << full << start;
            for (int i = 0; i < perReply; ++i)
                Quaylink::WriteFileInfoToPacket(out, Quaylink::FileInfo("M" + std::to_string(i), 0x80, 1, 1),
                                                full);
            out << true;
        } else {
            out << uint32_t(0);
        }
        ScriptedPeer::Answer answer;
        answer.replies.push_back(out);
        return answer;
    };
}

TEST(TyrHostilePeer, AnEndlessListingEndsWithAnErrorRecord)
{
    struct Case {
        const char *what;
        int perReply;
        const char *result;
    };
    const Case cases[] = {
        {"entries without end", 100, "{name},{error, name},{Too many entries in filelist,B:\\MEAS}"},
        {"empty replies without end", 0, "{name},{error, name},{Timeout getting filelist,B:\\MEAS}"},
    };
    ScopedPrompter prompter;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        ScriptedPeer peer(tree.path("peer.sock"), endlessFolder(c.perReply));
        TransferEngine engine;
        engine.Link().SetTimeouts(5000, 2000);
        engine.Link().SetListLimits(500, 500);
        ASSERT_EQ(engine.SetConnection(CtNamedPipe, peer.path()).rfind("{OK}", 0), 0u);
        EXPECT_EQ(engine.Link().GetFileList("B:\\MEAS"), c.result);
        EXPECT_EQ(engine.LogText(), c.result);
    }
}

enum class Fault { Missing, Short, WrongOffset };

/// A server holding B:\DATA\f.bin and g.bin of 100 bytes each; f.bin is read in the way
/// @p fault says, g.bin well (handles 1 and 2).
ScriptedPeer::Script faultyFile(Fault fault)
{
    return [fault](Quaylink::Packet &request) {
        Quaylink::Packet out = ScriptedPeer::replyTo(request);
        std::string path;
        switch (request.Type()) {
        case Quaylink::PtFileInfo:
            request >> path;
            if (path == "B:\\DATA") {
                out << uint32_t(0) << true;
                Quaylink::WriteFileInfoToPacket(out, Quaylink::FileInfo("DATA", Quaylink::FaDirectory, 0, 1), true);
            } else if (fault == Fault::Missing && path == "B:\\DATA\\f.bin") {
                out << static_cast<uint32_t>(Quaylink::ErrNotFound) << true;
            } else {
                out << uint32_t(0) << true;
                Quaylink::WriteFileInfoToPacket(out, Quaylink::FileInfo(path, Quaylink::FaNormal, 100, 1), true);
            }
            break;
        case Quaylink::PtOpenRead:
            request >> path;
            out << uint32_t(0) << uint32_t(path == "B:\\DATA\\f.bin" ? 1 : 2);
            Quaylink::WriteFileInfoToPacket(out, Quaylink::FileInfo(path, Quaylink::FaNormal, 100, 1), true);
            break;
        case Quaylink::PtReadBlock: {
            uint32_t handle = 0;
            uint64_t offset = 0;
            request >> handle >> offset;
            const bool faulty = handle == 1;
            out << uint32_t(0) << (faulty && fault == Fault::WrongOffset ? offset + 1 : offset);
            const std::string bytes(faulty && fault == Fault::Short ? 50 : 100, 'x');
            out.WriteBytes(bytes.data(), bytes.size());
            break;
        }
        default:
            out << uint32_t(0);
            break;
        }
        ScriptedPeer::Answer answer;
        answer.replies.push_back(out);
        return answer;
    };
}

/// Lets queued packets reach the engine until the server is free (at most ten seconds).
bool transferEnds(CTyr &tyr)
{
    QElapsedTimer t;
    t.start();
    while (tyr.Busy() != 0 && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return tyr.Busy() == 0;
}

} // namespace

TEST(TyrHostilePeer, AFileThatCannotBeCopiedIsNamedInTheResult)
{
    struct Case {
        const char *what;
        Fault fault;
        const char *why;
    };
    const Case cases[] = {
        {"a missing file", Fault::Missing, "Error getting source fileInfo"},
        {"a read that comes short", Fault::Short, "Input/output error"},
        {"a reply for another place", Fault::WrongOffset, "Unexpected packet type"},
    };
    ScopedPrompter prompter;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        ScriptedPeer peer(tree.path("peer.sock"), faultyFile(c.fault));
        TransferEngine engine;
        CTyrServerDlg window(engine);
        CTyr tyr(engine, window);
        ASSERT_EQ(tyr.SetConnection(CtNamedPipe, peer.path()), 0);
        const std::string folder = tree.path("pc");
        EXPECT_EQ(tyr.GetFile("B:\\DATA\\f.bin", folder, 1), "{wait}");
        ASSERT_TRUE(transferEnds(tyr));
        // The file is skipped, as the transfer goes on; but the result says it failed and why.
        EXPECT_EQ(tyr.LastResult(), std::string("{error},{Failed files: 1},{f.bin,") + c.why + "}");
        EXPECT_TRUE(tree.list("pc").empty());
        // The next transfer's result is its own.
        EXPECT_EQ(tyr.GetFile("B:\\DATA\\g.bin", folder, 1), "{wait}");
        ASSERT_TRUE(transferEnds(tyr));
        EXPECT_EQ(tyr.LastResult(), "{name, srcdir, dstdir},{g.bin,B:\\DATA," + folder + "}");
        EXPECT_EQ(TempTree::read(folder + "/g.bin"), std::string(100, 'x'));
    }
}

TEST(TyrHostilePeer, ALinkTheServerClosesIsNotConnected)
{
    ScopedPrompter prompter;
    TempTree tree;
    {
        // A server with no place left accepts and closes at once.
        ScriptedPeer full(tree.path("full.sock"), [](Quaylink::Packet &) { return ScriptedPeer::Answer{{}, true}; });
        full.hangUpAtOnce();
        TransferEngine engine;
        EXPECT_EQ(engine.SetConnection(CtNamedPipe, full.path()), "{error},{Could not connect}");
    }
    // A link that drops while a request waits, and a request after that: both say so at once.
    ScriptedPeer leaving(tree.path("leaving.sock"), [](Quaylink::Packet &) { return ScriptedPeer::Answer{{}, true}; });
    TransferEngine engine;
    engine.Link().SetTimeouts(5000, 30000);
    ASSERT_EQ(engine.SetConnection(CtNamedPipe, leaving.path()).rfind("{OK}", 0), 0u);
    QElapsedTimer took;
    took.start();
    EXPECT_EQ(engine.Catalogue().GetDriveList(), "{error},{Not connected}");
    EXPECT_EQ(engine.Catalogue().GetDriveList(), "{error},{Not connected}");
    EXPECT_EQ(engine.Link().GetFileList("B:\\MEAS"), "{error,name},{Not connected}");
    EXPECT_LT(took.elapsed(), 5000);
}

TEST(TyrHostilePeer, NamesLongerThanAnyFileSystemTakesAreRefused)
{
    const std::string huge(1024 * 1024, 'n');
    TempTree tree;
    ScriptedPeer peer(tree.path("peer.sock"), [&](Quaylink::Packet &request) {
        Quaylink::Packet out = ScriptedPeer::replyTo(request);
        if (request.Type() == Quaylink::PtChangeDirectory) {
            out << uint32_t(0) << std::string("B:\\MEAS");
        } else if (request.Type() == Quaylink::PtReadDirectory) {
            out << true << true;
            for (const std::string &name : {huge, std::string(255, 'k'), std::string("M0001")})
                Quaylink::WriteFileInfoToPacket(out, Quaylink::FileInfo(name, 0x10, 0, 1), true);
            out << false;
        } else if (request.Type() == Quaylink::PtDriveList) {
            for (const std::string &description : {huge, std::string("Internal Flash (B:)")})
                out << int32_t(1) << description << uint32_t(3) << int32_t(1);
        } else {
            out << uint32_t(0);
        }
        return ScriptedPeer::Answer({out});
    });
    ScopedPrompter prompter;
    TransferEngine engine;
    ASSERT_EQ(engine.SetConnection(CtNamedPipe, peer.path()).rfind("{OK}", 0), 0u);
    EXPECT_EQ(engine.Link().GetFileList("B:\\MEAS"), "{name},{" + std::string(255, 'k') + "},{M0001}");
    EXPECT_NE(engine.LogText().find("Name of 1048576 bytes refused (longer than 255)"), std::string::npos);
    EXPECT_LT(engine.LogText().size(), 4096u);
    EXPECT_EQ(engine.Catalogue().GetDriveList().rfind(
                  "{name,description,type,iconindex},{B:,Internal Flash (B:),3,1}", 0),
              0u);
    EXPECT_EQ(engine.Catalogue().Drives().unavailableCount, 1);
}

// An upload onto a full drive, with nobody to answer the question about the failed file (no
// display): the file is skipped and the result gives the disk's reason, not a cancelled list.
TEST(TyrHostilePeer, AnUploadOntoAFullDriveGivesTheDisksReason)
{
    ScopedPrompter prompter;
    TempTree tree;
    ScriptedPeer peer(tree.path("peer.sock"), [](Quaylink::Packet &request) {
        Quaylink::Packet out = ScriptedPeer::replyTo(request);
        std::string path;
        if (request.Type() == Quaylink::PtFileInfo && (request >> path, path == "B:\\MEAS")) {
            out << uint32_t(0) << true;
            Quaylink::WriteFileInfoToPacket(out, Quaylink::FileInfo("MEAS", Quaylink::FaDirectory, 0, 1),
                                            true);
        } else if (request.Type() == Quaylink::PtFileInfo) {
            out << static_cast<uint32_t>(Quaylink::ErrNotFound) << true;
        } else if (request.Type() == Quaylink::PtOpenWrite) {
            out << static_cast<uint32_t>(Quaylink::ErrNoSpace) << uint32_t(0);
        } else {
            out << uint32_t(0);
        }
        ScriptedPeer::Answer answer;
        answer.replies.push_back(out);
        return answer;
    });
    TransferEngine engine;
    CTyrServerDlg window(engine);
    CTyr tyr(engine, window);
    ASSERT_EQ(tyr.SetConnection(CtNamedPipe, peer.path()), 0);
    EXPECT_EQ(tyr.TransferFile(tree.write("pc/up.txt", "up"), "B:\\MEAS", 1), "Retry");
    ASSERT_TRUE(transferEnds(tyr));
    EXPECT_EQ(tyr.LastResult(), "{error},{Failed files: 1},{up.txt,No space left on device}");
    EXPECT_EQ(window.StatusText(), "FINISHED");
}

namespace {

enum class FolderFault { None, DropOpenOfB, SwapOpensOfAAndB, CloseBeforeAnswer };

/// A server holding the folder B:\DATA\SUB with a.bin, b.bin and c.bin (100 bytes of "a", "b"
/// and "c"; handles 1, 2 and 3), and the drive B:. With DropOpenOfB the open of b.bin is never
/// answered (the server answers everything else); with SwapOpensOfAAndB the opens of a.bin and
/// b.bin get each other's reply; with CloseBeforeAnswer the first request of type @p closedOn
/// is not answered: the server closes the link, as a server ending an idle link does when its
/// close crosses the request. @p asked counts the requests of type @p closedOn.
ScriptedPeer::Script folderWith(FolderFault fault, uint16_t closedOn = 0, std::atomic<int> *asked = nullptr)
{
    return [=](Quaylink::Packet &request) {
        using namespace Quaylink;
        Packet out = ScriptedPeer::replyTo(request);
        if (request.Type() == closedOn && asked && (*asked)++ == 0 && fault == FolderFault::CloseBeforeAnswer)
            return ScriptedPeer::Answer{{}, true};
        std::string path;
        switch (request.Type()) {
        case PtFileInfo: {
            request >> path;
            const std::string name = path.substr(path.find_last_of('\\') + 1);
            if (path == "B:\\DATA" || path == "B:\\DATA\\SUB") {
                out << uint32_t(0) << true;
                WriteFileInfoToPacket(out, FileInfo(name, FaDirectory, 0, 1), true);
            } else if (path.rfind("B:\\DATA\\SUB\\", 0) == 0 && name.size() == 5 && name[0] >= 'a' && name[0] <= 'c') {
                out << uint32_t(0) << true;
                WriteFileInfoToPacket(out, FileInfo(name, FaNormal, 100, 1), true);
            } else {
                out << static_cast<uint32_t>(ErrNotFound) << true;
            }
            break;
        }
        case PtListPath:
            out << uint32_t(0) << uint32_t(3) << false;
            for (const char *name : {"a.bin", "b.bin", "c.bin"})
                WriteFileInfoToPacket(out, FileInfo(name, FaNormal, 100, 1), true);
            break;
        case PtChangeDirectory:
            request >> path;
            out << uint32_t(0) << path;
            break;
        case PtReadDirectory:
            out << true << true;
            for (const char *name : {"a.bin", "b.bin", "c.bin"})
                WriteFileInfoToPacket(out, FileInfo(name, FaNormal, 100, 1), true);
            out << false;
            break;
        case PtDriveList:
            out << int32_t(1) << std::string("Internal Flash (B:)") << uint32_t(3) << int32_t(1);
            break;
        case PtOpenRead: {
            request >> path;
            char which = path.back() == 'n' ? path[path.size() - 5] : '?';
            if (fault == FolderFault::DropOpenOfB && which == 'b')
                return ScriptedPeer::Answer{};
            if (fault == FolderFault::SwapOpensOfAAndB && (which == 'a' || which == 'b'))
                which = which == 'a' ? 'b' : 'a';
            out << uint32_t(0) << uint32_t(which - 'a' + 1);
            WriteFileInfoToPacket(out, FileInfo(std::string(1, which) + ".bin", FaNormal, 100, 1), true);
            break;
        }
        case PtReadBlock: {
            uint32_t handle = 0;
            uint64_t offset = 0;
            request >> handle >> offset;
            out << uint32_t(0) << offset;
            const std::string bytes(100, static_cast<char>('a' + handle - 1));
            out.WriteBytes(bytes.data(), bytes.size());
            break;
        }
        default:
            out << uint32_t(0);
            break;
        }
        return ScriptedPeer::Answer({out});
    };
}

} // namespace

// A reply that never comes while the peer answers the rest, or a reply that names another file:
// that file fails alone, named with its own reason; the others are copied, each with its own
// bytes.
TEST(TyrHostilePeer, AFileWhoseOpenIsAnsweredWronglyFailsAloneAndTheOthersAreCopied)
{
    struct Case {
        const char *what;
        FolderFault fault;
        const char *result;
        const char *a; // a.bin's bytes after the copy, null: not there
    };
    const std::string a(100, 'a');
    const Case cases[] = {
        {"a reply dropped", FolderFault::DropOpenOfB, "{error},{Failed files: 1},{SUB\\\\b.bin,Timeout}", "a"},
        {"two replies swapped", FolderFault::SwapOpensOfAAndB,
         "{error},{Failed files: 2},{SUB\\\\a.bin,Unexpected packet type},{SUB\\\\b.bin,Unexpected packet type}",
         nullptr},
    };
    ScopedPrompter prompter;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        ScriptedPeer peer(tree.path("peer.sock"), folderWith(c.fault));
        TransferEngine engine;
        engine.Link().SetTimeouts(5000, 2000);
        CTyrServerDlg window(engine);
        CTyr tyr(engine, window);
        ASSERT_EQ(tyr.SetConnection(CtNamedPipe, peer.path()), 0);
        const std::string folder = tree.path("pc");
        QElapsedTimer took;
        took.start();
        EXPECT_EQ(tyr.GetFile("B:\\DATA\\SUB", folder, 1), "{wait}");
        ASSERT_TRUE(transferEnds(tyr));
        EXPECT_LT(took.elapsed(), 8000) << "one bound for the reply, not one per file";
        EXPECT_EQ(tyr.LastResult(), c.result);
        EXPECT_EQ(TempTree::read(folder + "/SUB/c.bin"), std::string(100, 'c'));
        EXPECT_FALSE(std::filesystem::exists(folder + "/SUB/b.bin"));
        if (c.a)
            EXPECT_EQ(TempTree::read(folder + "/SUB/a.bin"), a);
        else
            EXPECT_FALSE(std::filesystem::exists(folder + "/SUB/a.bin"));
        // The link stays: the next request is answered on it.
        EXPECT_EQ(tyr.FileList("B:\\DATA\\SUB"), "{name},{a.bin},{b.bin},{c.bin}");
    }
}

// The server closes the link just as a request goes out (an idle link it ends): a request that
// changes nothing is asked once more on the link opened again; a remove or a rename is not, and
// says what happened.
TEST(TyrHostilePeer, ALinkClosedBeforeTheAnswerIsOpenedAgainOnce)
{
    struct Case {
        const char *what;
        uint16_t closedOn;
        std::function<void(CTyr &, TransferEngine &)> check;
        int asked; // requests of that type the server got
    };
    const Case cases[] = {
        {"file information", Quaylink::PtFileInfo,
         [](CTyr &tyr, TransferEngine &) {
             int32_t size = 0, time = 0, attr = 0;
             EXPECT_EQ(tyr.GetFileInfo("B:\\DATA\\SUB", size, time, attr), 0);
             EXPECT_EQ(attr & 0x10, 0x10);
         },
         2},
        {"a listing", Quaylink::PtReadDirectory,
         [](CTyr &tyr, TransferEngine &) { EXPECT_EQ(tyr.FileList("B:\\DATA\\SUB"), "{name},{a.bin},{b.bin},{c.bin}"); },
         2},
        {"the drive list", Quaylink::PtDriveList,
         [](CTyr &tyr, TransferEngine &) {
             EXPECT_EQ(tyr.DriveList().rfind("{name,description,type,iconindex},{B:,Internal Flash (B:),3,1}", 0), 0u);
         },
         2},
        {"a remove", Quaylink::PtRemoveFile,
         [](CTyr &tyr, TransferEngine &) {
             EXPECT_EQ(tyr.DeleteFile("B:\\DATA\\SUB\\a.bin"), -1);
             EXPECT_EQ(tyr.LastResult(),
                       "{name,error},{B:\\\\DATA\\\\SUB\\\\a.bin,Link closed before the answer: not removed}");
         },
         1},
        {"a rename", Quaylink::PtRename,
         [](CTyr &tyr, TransferEngine &engine) {
             EXPECT_EQ(tyr.RenameFile("B:\\DATA\\SUB\\a.bin", "B:\\DATA\\SUB\\x.bin"), -1);
             EXPECT_NE(engine.LogText().find("Link closed before the answer: B:\\DATA\\SUB\\a.bin not renamed"),
                       std::string::npos)
                 << engine.LogText();
         },
         1},
    };
    ScopedPrompter prompter;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        std::atomic<int> asked{0};
        ScriptedPeer peer(tree.path("peer.sock"), folderWith(FolderFault::CloseBeforeAnswer, c.closedOn, &asked));
        TransferEngine engine;
        engine.Link().SetTimeouts(5000, 10000);
        CTyrServerDlg window(engine);
        CTyr tyr(engine, window);
        ASSERT_EQ(tyr.SetConnection(CtNamedPipe, peer.path()), 0);
        c.check(tyr, engine);
        EXPECT_EQ(asked.load(), c.asked);
    }
}

// The same close just as a transfer's first request goes out: the transfer's first requests,
// which only read, are asked once more on the link opened again and the copy goes on; a request
// that changes something (an upload's open for writing) is not asked again.
TEST(TyrHostilePeer, ATransferWhoseLinkClosesBeforeItsFirstAnswersGoesOnOverAFreshLink)
{
    struct Case {
        const char *what;
        uint16_t closedOn;
        bool upload;
        int asked; // requests of that type the server got
    };
    // (A file's copy asks for the information of its folder, then of the file.)
    const Case cases[] = {
        {"a file's first request", Quaylink::PtFileInfo, false, 3},
        {"a folder's listing", Quaylink::PtListPath, false, 2},
        {"an upload's first request", Quaylink::PtFileInfo, true, 3},
        {"an upload's open for writing", Quaylink::PtOpenWrite, true, 1},
    };
    ScopedPrompter prompter;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        std::atomic<int> asked{0};
        ScriptedPeer peer(tree.path("peer.sock"), folderWith(FolderFault::CloseBeforeAnswer, c.closedOn, &asked));
        TransferEngine engine;
        engine.Link().SetTimeouts(5000, 10000);
        CTyrServerDlg window(engine);
        CTyr tyr(engine, window);
        ASSERT_EQ(tyr.SetConnection(CtNamedPipe, peer.path()), 0);
        const std::string folder = tree.path("pc");
        if (c.upload) {
            const std::string retry = tyr.TransferFile(tree.write("up/u.bin", "u"), "B:\\DATA\\SUB", 1);
            ASSERT_TRUE(transferEnds(tyr));
            EXPECT_EQ(retry, c.asked > 1 ? "NoRetry" : "Retry") << tyr.LastResult();
        } else if (c.closedOn == Quaylink::PtListPath) {
            EXPECT_EQ(tyr.GetFile("B:\\DATA\\SUB", folder, 1), "{wait}");
            ASSERT_TRUE(transferEnds(tyr));
            EXPECT_EQ(tyr.LastResult(), "{name, srcdir, dstdir},{SUB,B:\\DATA," + folder + "}");
            for (const char *name : {"a", "b", "c"})
                EXPECT_EQ(TempTree::read(folder + "/SUB/" + name + ".bin"), std::string(100, name[0]));
        } else {
            EXPECT_EQ(tyr.GetFile("B:\\DATA\\SUB\\a.bin", folder, 1), "{wait}");
            ASSERT_TRUE(transferEnds(tyr));
            EXPECT_EQ(tyr.LastResult(), "{name, srcdir, dstdir},{a.bin,B:\\DATA\\SUB," + folder + "}");
            EXPECT_EQ(TempTree::read(folder + "/a.bin"), std::string(100, 'a'));
        }
        EXPECT_EQ(asked.load(), c.asked);
        // The link the transfer opened again is the server's link from now on.
        EXPECT_EQ(tyr.FileList("B:\\DATA\\SUB"), "{name},{a.bin},{b.bin},{c.bin}");
    }
}
