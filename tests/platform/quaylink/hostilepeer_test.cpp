// The client side against a broken or hostile file server: short reads, a peer that hangs up in
// the middle of an upload, one that answers a request many times, and replies that trickle,
// stall or come corrupt.

#include "quaylinktest.h"
#include "scriptedpeer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>

using namespace Quaylink;
using vexhaul::test::ScriptedPeer;
using vexhaul::test::TempTree;

namespace {

using Answer = ScriptedPeer::Answer;

// Wraps one packet as the peer's whole answer; every other member of Answer keeps its default, so
// nothing further is scripted for that request.
Answer replyWith(Packet reply)
{
    Answer a;
    a.replies.push_back(std::move(reply));
    return a;
}

/// A peer's file information reply: B:\MEAS is a folder, B:\MEAS\f.bin a file of @p size,
/// anything else missing.
Answer fileInfo(Packet &request, uint64_t size)
{
    // Reading the path uses up the first field of the request, so callers pass the request on with
    // its payload unread. The reply is built here from the request, and a packet the caller had
    // already prepared is simply dropped.
    std::string path;
    request >> path;
    Packet out = ScriptedPeer::replyTo(request);
    if (path == "B:\\MEAS") {
        out << uint32_t(0) << true;
        WriteFileInfoToPacket(out, FileInfo("MEAS", FaDirectory, 0, 1), true);
    } else if (path == "B:\\MEAS\\f.bin") {
        out << uint32_t(0) << true;
        WriteFileInfoToPacket(out, FileInfo("f.bin", FaNormal, size, 1), true);
    } else {
        // A missing path gets the error and the flag but no file information after them, unlike
        // the two branches above.
        out << static_cast<uint32_t>(ErrNotFound) << true;
    }
    return replyWith(out);
}

// Fixture for one client link. Members are destroyed in reverse order, so the server goes before
// the handler it was connected with, and the folder goes last. A peer is a local of the test and
// is gone before all three.
class HostilePeerLink : public testing::Test {
protected:
    // A failed assertion here returns from this method only; the test that called it carries on
    // without a link and fails in its later checks.
    void connect(ScriptedPeer &peer)
    {
        ASSERT_EQ(vexhaul::test::connectAndWait(server, handler, CtNamedPipe, peer.path()), 0);
    }

    /// Runs @p script to its end; the list's error.
    uint32_t run(Script &script)
    {
        // Every prompt type gets a preset answer, because run() waits only for the end of the list
        // and nobody would answer a question.
        for (int t = 0; t < kPromptTypeCount; ++t)
            script.SetPromptOption(static_cast<PromptType>(t), ToTransfer);
        ScriptEngine engine(&handler);
        Script *list[] = {&script};
        engine.ExecuteScripts(1, list, true);
        Packet done = handler.WaitForPacket(PtScriptListCompleted, 20000);
        // Starts as a value that cannot pass for success (0), in case the read below leaves it
        // untouched.
        uint32_t error = 0xFFFFFFFF;
        done >> error;
        return error;
    }

    TempTree tree;
    PacketHandler handler{nullptr, 1124};
    FileServer server;
};

TEST_F(HostilePeerLink, AReadShortOfTheAnnouncedSizeReplacesNothing)
{
    // Both cases announce 10 bytes in the file information and again in the open. "abcd" then
    // delivers 4 at whatever offset is asked, the empty string none.
    struct Case {
        const char *what;
        std::string data; // what every block read returns
    };
    const Case cases[] = {{"fewer bytes than announced", "abcd"}, {"no bytes at all", ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Written afresh for each case: the old content is what shows later that the destination
        // was not replaced.
        tree.write("pc/f.bin", "the good old file");
        ScriptedPeer peer(tree.path("peer.sock"), [&](Packet &request) -> Answer {
            Packet out = ScriptedPeer::replyTo(request);
            switch (request.Type()) {
            case PtFileInfo:
                return fileInfo(request, 10);
            case PtOpenRead:
                // Result, handle and file information, but no file bytes after them, so the
                // content has to come through block reads, where the case's data is served.
                out << uint32_t(0) << uint32_t(1);
                WriteFileInfoToPacket(out, FileInfo("f.bin", FaNormal, 10, 1), true);
                return replyWith(out);
            case PtReadBlock: {
                uint32_t handle = 0;
                uint64_t offset = 0;
                request >> handle >> offset;
                // The offset asked for is echoed, so the reply is well formed and only its length
                // is wrong.
                out << uint32_t(0) << offset;
                out.WriteBytes(c.data.data(), c.data.size());
                return replyWith(out);
            }
            default:
                out << uint32_t(0);
                return replyWith(out);
            }
        });
        connect(peer);
        Script script;
        script.SetSrcServer(&server, false);
        script.SetDstServer(CtLocal, "");
        script.SetSrcDir("B:\\MEAS");
        script.SetDstDir(tree.path("pc"));
        script.AddSelectedFile("f.bin");
        run(script);
        EXPECT_NE(script.Error(), ErrOk);
        EXPECT_EQ(script.FilesTransferred(), 0u);
        EXPECT_EQ(TempTree::read(tree.path("pc/f.bin")), "the good old file");
        // An exact listing, so a partial file left beside the old one under another name fails the
        // test too.
        EXPECT_EQ(tree.list("pc"), std::vector<std::string>{"f.bin"});
        Packet end = handler.WaitForPacket(PtEndFile, 1000);
        // Starts true, so the check below passes only if the end packet really says that the file
        // failed.
        bool ok = true;
        end >> ok;
        EXPECT_FALSE(ok);
        // The same server object connects to a new peer in the next case, so this link is ended
        // first.
        server.Disconnect();
    }
}

TEST_F(HostilePeerLink, APeerThatHangsUpMidUploadIsAFailureNotASignal)
{
    // A write on a socket whose peer has gone raises SIGPIPE unless the write says otherwise;
    // its default action would end this process.
    struct sigaction dfl {
    }, previous{};
    // An inherited "ignore" would hide a raised signal, so the default action is put in place for
    // the test. Only non-fatal checks stand between here and the restoring call at the end; a
    // fatal one would leave the test early and skip it.
    dfl.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &dfl, &previous);

    // 8 MiB is many blocks (a later test takes 300 KiB as more than one), so much is still unsent
    // when the peer closes at the first write.
    tree.write("pc/big.bin", vexhaul::test::randomBytes(8 * 1024 * 1024, 7));
    ScriptedPeer peer(tree.path("peer.sock"), [](Packet &request) -> Answer {
        Packet out = ScriptedPeer::replyTo(request);
        switch (request.Type()) {
        case PtFileInfo:
            // The size given does not matter: big.bin is neither of the paths fileInfo() knows, so
            // the destination file is reported missing and only its folder exists.
            return fileInfo(request, 0);
        case PtOpenWrite:
            out << uint32_t(0) << uint32_t(1);
            return replyWith(out);
        case PtWriteBlock:
            // No reply and a hang-up: the write that triggers it is never answered.
            return Answer{{}, true};
        default:
            out << uint32_t(0);
            return replyWith(out);
        }
    });
    connect(peer);
    Script script;
    script.SetSrcServer(CtLocal, "");
    script.SetDstServer(&server, false);
    script.SetSrcDir(tree.path("pc"));
    script.SetDstDir("B:\\MEAS");
    script.AddSelectedFile("big.bin");
    EXPECT_EQ(run(script), static_cast<uint32_t>(ErrConnectionFailed));
    EXPECT_FALSE(server.IsConnected());
    sigaction(SIGPIPE, &previous, nullptr);
}

TEST_F(HostilePeerLink, ARequestIsAnsweredOnceHoweverOftenThePeerReplies)
{
    ScriptedPeer peer(tree.path("peer.sock"), [](Packet &request) -> Answer {
        Answer flood = fileInfo(request, 1);
        flood.replies.assign(1000, flood.replies.front());
        return flood;
    });
    connect(peer);
    Packet request(PtFileInfo, PacketSize::Medium);
    request << "B:\\MEAS\\f.bin" << true;
    ASSERT_NE(server.Post(request), 0u);
    EXPECT_FALSE(handler.WaitForPacket(PtFileInfo, 5000).IsNull());
    // The first wait took one reply out of the queue. This one gives the repeats half a second to
    // arrive before the queue is checked for being empty.
    EXPECT_TRUE(handler.WaitForPacket(PtFileInfo, 500).IsNull());
    EXPECT_EQ(handler.PendingCount(), 0u);
}

TEST_F(HostilePeerLink, AReplyThatTricklesStallsOrComesCorruptEndsTheLinkWithItsReason)
{
    // The same limits as the serving side, shortened: 300 ms for a frame plus its length at
    // 16 MiB/s.
    StreamLimits limits;
    // For the replies of about 100 bytes used here the length adds only some microseconds, so the
    // limit is practically 300 ms. A frame of 1 MiB would get 62.5 ms more.
    limits.graceMs = 300;
    limits.bytesPerSecond = 16 * 1024 * 1024;
    struct Case {
        const char *what;
        std::function<Answer(Packet &block)> answer;
        int32_t error;
    };
    // Builds a complete, valid frame by hand, with the request's own sequence number, so that a
    // case can slow it down or cut it and nothing else is wrong with it. The 100 bytes at offset 0
    // are the whole announced file.
    auto blockReply = [](Packet &request) {
        Packet out = ScriptedPeer::replyTo(request);
        out << uint32_t(0) << uint64_t(0);
        out.WriteBytes(std::string(100, 'x').data(), 100);
        return encodePacket(out, request.Sequence());
    };
    // The first three cases send raw bytes in place of packets. The frame carries 100 bytes of
    // data, so its first 40 bytes are always an unfinished one and the client is left waiting for
    // the rest. The 40 letters, by contrast, must be refused for what they are, not by running out
    // of time.
    const Case cases[] = {
        {"a reply a byte at a time", [&](Packet &r) { return Answer{{}, false, blockReply(r), 100}; }, ErrTimeout},
        {"a reply that stops half way", [&](Packet &r) { return Answer{{}, false, blockReply(r).substr(0, 40), 0}; },
         ErrTimeout},
        {"a corrupt stream", [](Packet &) { return Answer{{}, false, std::string(40, 'z'), 0}; }, ErrUnexpectedPacket},
        {"a peer that hangs up", [](Packet &) { return Answer{{}, true}; }, ErrConnectionFailed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPeer peer(tree.path("peer.sock"), [&](Packet &request) -> Answer {
            Packet out = ScriptedPeer::replyTo(request);
            switch (request.Type()) {
            case PtFileInfo:
                return fileInfo(request, 100);
            case PtOpenRead:
                out << uint32_t(0) << uint32_t(1);
                WriteFileInfoToPacket(out, FileInfo("f.bin", FaNormal, 100, 1), true);
                return replyWith(out);
            case PtReadBlock:
                return c.answer(request);
            default:
                out << uint32_t(0);
                return replyWith(out);
            }
        });
        // Set before connecting, so the link is under the short limits from its first reply.
        server.SetStreamLimits(limits);
        connect(peer);
        Script script;
        script.SetSrcServer(&server, false);
        script.SetDstServer(CtLocal, "");
        script.SetSrcDir("B:\\MEAS");
        script.SetDstDir(tree.path("pc"));
        script.AddSelectedFile("f.bin");
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(static_cast<int32_t>(run(script)), c.error);
        // Well below the 20 seconds run() would wait, so it is the link that ends the transfer and
        // not the test's own patience.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(server.LinkError(), c.error);
        EXPECT_FALSE(std::filesystem::exists(tree.path("pc/f.bin")));
        server.Disconnect();
        // Takes out the drop notices already queued, without waiting, so that none is carried into
        // the next case.
        while (!handler.WaitForPacket(PtConnectionDropped, 0).IsNull()) {
        }
    }
}

TEST_F(HostilePeerLink, AReplyOfAnotherTypeThanItsRequestEndsTheLink)
{
    // The peer answers a drive list with a packet of the type this side uses for the end of a
    // script list: read as that, it would rewrite the result of a transfer that went well.
    ScriptedPeer peer(tree.path("peer.sock"), [](Packet &) -> Answer {
        Packet out(PtScriptListCompleted);
        out << uint32_t(0);
        return replyWith(out);
    });
    struct Case {
        const char *what;
        bool posted; // to the handler, else waited for by the caller
    };
    // One peer serves both rounds. The second connect relies on the first link having ended, which
    // the wait for the drop packet below makes certain.
    for (const Case c : {Case{"posted", true}, Case{"waited for", false}}) {
        SCOPED_TRACE(c.what);
        connect(peer);
        Packet request(PtDriveList);
        if (c.posted) {
            ASSERT_NE(server.Post(request), 0u);
        } else {
            // The caller gets a null packet, not the wrongly typed reply; the reason is found in
            // the drop packet and in LinkError().
            EXPECT_TRUE(server.Request(request, 5000).IsNull());
        }
        Packet dropped = handler.WaitForPacket(PtConnectionDropped, 5000);
        ASSERT_FALSE(dropped.IsNull());
        uint32_t error = 0;
        dropped >> error;
        EXPECT_EQ(static_cast<int32_t>(error), ErrUnexpectedPacket);
        EXPECT_EQ(server.LinkError(), ErrUnexpectedPacket);
        // The 300 ms give a misdirected packet time to show up; after that the drive list and the
        // queue can be checked without waiting.
        EXPECT_TRUE(handler.WaitForPacket(PtScriptListCompleted, 300).IsNull());
        EXPECT_TRUE(handler.WaitForPacket(PtDriveList, 0).IsNull());
        EXPECT_EQ(handler.PendingCount(), 0u);
    }
}

TEST_F(HostilePeerLink, AFileThatChangedSinceItWasListedIsCopiedAsItWasWhenOpened)
{
    struct Case {
        const char *what;
        uint64_t listed; // the size the folder listing gives
        size_t opened;   // the size the open gives, and the bytes there are
    };
    // 300 KiB makes the copy go on past one block, while the listing promised just 10 bytes. In
    // the last case a copy that trusted the listing would expect 15 bytes that do not exist.
    const Case cases[] = {
        {"appended to after the listing", 10, 25},
        {"appended to beyond a block", 10, 300 * 1024},
        {"cut after the listing", 25, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string data = vexhaul::test::randomBytes(c.opened, 5);
        ScriptedPeer peer(tree.path("peer.sock"), [&](Packet &request) -> Answer {
            Packet out = ScriptedPeer::replyTo(request);
            std::string path;
            switch (request.Type()) {
            case PtFileInfo:
                request >> path;
                out << uint32_t(0) << true;
                // Every path asked about is a folder, so the selected M1 is listed and its file
                // gets its size from that listing, not from a direct query.
                WriteFileInfoToPacket(out, FileInfo(path, FaDirectory, 0, 1), true);
                return replyWith(out);
            case PtListPath:
                out << uint32_t(0) << uint32_t(1) << false;
                WriteFileInfoToPacket(out, FileInfo("f.bin", FaNormal, c.listed, 1), true);
                return replyWith(out);
            case PtOpenRead: {
                uint32_t first = 0;
                request >> path >> first;
                out << uint32_t(0) << uint32_t(1);
                WriteFileInfoToPacket(out, FileInfo("f.bin", FaNormal, c.opened, 1), true);
                // The open may carry the start of the file, up to the length the client asks for.
                // If that is 25 or more, the 25-byte file arrives whole here; what does not fit is
                // fetched by block reads.
                const size_t n = std::min<size_t>(first, data.size());
                out.WriteBytes(data.data(), n);
                return replyWith(out);
            }
            case PtReadBlock: {
                uint32_t handle = 0, length = 0;
                uint64_t offset = 0;
                request >> handle >> offset >> length;
                out << uint32_t(0) << offset;
                // substr() throws for an offset beyond the end, so a read there is answered with
                // no bytes. It also shortens a read that crosses the end: offset 20 with length
                // 100 in 25 bytes gives 5.
                const std::string bytes = offset < data.size() ? data.substr(offset, length) : std::string();
                out.WriteBytes(bytes.data(), bytes.size());
                return replyWith(out);
            }
            default:
                out << uint32_t(0);
                return replyWith(out);
            }
        });
        connect(peer);
        Script script;
        script.SetSrcServer(&server, false);
        script.SetDstServer(CtLocal, "");
        script.SetSrcDir("B:\\MEAS");
        script.SetDstDir(tree.path("pc"));
        script.AddSelectedFile("M1");
        EXPECT_EQ(run(script), 0u);
        EXPECT_EQ(script.Error(), ErrOk);
        EXPECT_EQ(script.FilesTransferred(), 1u);
        EXPECT_EQ(TempTree::read(tree.path("pc/M1/f.bin")), data);
        server.Disconnect();
        while (!handler.WaitForPacket(PtConnectionDropped, 0).IsNull()) {
        }
        // The next case must create its copy anew, not meet the file this one left under the same
        // name.
        std::filesystem::remove_all(tree.path("pc"));
    }
}

} // namespace
