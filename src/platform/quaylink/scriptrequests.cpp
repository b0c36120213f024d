// A script run's requests to its servers (each waits for its reply, giving up on abort, a lost
// link or time-out), and the notifications and prompts it sends to the engine's receiver.

#include "scriptrunner_p.h"

namespace Quaylink {

ScriptRunner::~ScriptRunner()
{
    releaseOpens();
    sendCloses();
    engine.firstRequests = false;
    // A file whose open was never answered may be held open by the server for this client,
    // which would refuse the files of later copies once it holds too many: the link goes, and
    // every file it held with it (the next request opens a fresh one).
    if (openLeftOpen && src && src->IsConnected() && src->ConnectionType() != CtLocal)
        src->Disconnect();
}

int32_t ScriptRunner::linkError() const
{
    for (FileServer *server : {src, dst})
        if (server && server->LinkError() != ErrOk)
            return server->LinkError();
    return ErrOk;
}

void ScriptRunner::note(int32_t e)
{
    // The first error stays; a fatal one replaces a file's error, but never an earlier fatal
    // one (a loss of the link is not turned into "cancelled" by the stop that follows it).
    if (e != ErrOk && (error == ErrOk || (isFatal(e) && !isFatal(error))))
        error = e;
}

FileServer *ScriptRunner::endpoint(Script::Endpoint &ep, std::unique_ptr<FileServer> &owned)
{
    if (ep.server)
        return ep.server;
    owned = std::make_unique<FileServer>();
    if (owned->Connect(nullptr, ep.type, ep.text, true) != ErrOk)
        return nullptr;
    return owned.get();
}

namespace {

/// Requests that only read (or change the link's own folder): asking one again changes nothing.
bool changesNothing(uint16_t type)
{
    return type == PtFileInfo || type == PtListPath || type == PtChangeDirectory || type == PtReadDirectory ||
           type == PtDriveList || type == PtKeepAlive;
}

} // namespace

Packet ScriptRunner::call(FileServer *server, Packet &request)
{
    if (server == dst)
        settle();
    const bool readOnly = changesNothing(request.Type());
    if (!readOnly && server->ConnectionType() != CtLocal)
        leaveFirstRequests();
    const int32_t errorBefore = error;
    Packet reply = callOnce(server, request);
    if (reply.IsNull() && readOnly && engine.firstRequests && waitError == ErrConnectionFailed &&
        !engine.aborting && server->LinkError() == ErrConnectionFailed) {
        // The peer hung up before the answer; the engine's receiver waits (InFirstRequests) for
        // the outcome of this one more try before it ends the list for the lost link.
        if (server->Reopen() == ErrOk) {
            error = errorBefore;
            reply = callOnce(server, request);
        }
        leaveFirstRequests();
    }
    return reply;
}

Packet ScriptRunner::callOnce(FileServer *server, Packet &request)
{
    uint32_t sequence = server->Send(request);
    if (sequence == 0) {
        waitError = ErrConnectionFailed;
        note(ErrConnectionFailed);
        return Packet();
    }
    return awaitReply(server, sequence);
}

Packet ScriptRunner::awaitReply(FileServer *server, uint32_t sequence, bool opensFile)
{
    waitError = ErrOk;
    if (Packet ready = server->Await(sequence, 0); !ready.IsNull())
        return ready;
    engine.flush();
    const int64_t bound = std::max(engine.replyTimeMs.load(), 200);
    const int64_t start = SteadyMs();
    uint32_t probe = 0;
    bool probeAnswered = false;
    for (;;) {
        Packet reply = server->Await(sequence, 100);
        if (!reply.IsNull()) {
            if (probe && !probeAnswered)
                server->Forget(probe);
            return reply;
        }
        const int64_t now = SteadyMs();
        if (!probe && now - start >= bound / 2) {
            // Half the bound without this reply: a keep-alive, asked after it, tells a peer
            // that answers (and has dropped this reply) from one that has stopped.
            Packet alive(PtKeepAlive);
            probe = server->Send(alive);
        }
        if (probe && !probeAnswered)
            probeAnswered = !server->Await(probe, 0).IsNull();
        // Silent: nothing at all came from the peer for a whole bound.
        const bool silent = now - std::max(start, server->LastHeardMs()) >= bound;
        int32_t e = ErrOk;
        if (engine.aborting)
            e = ErrCancelled;
        else if (!server->IsConnected())
            e = ErrConnectionFailed;
        else if (silent || (probeAnswered && now - start >= bound))
            e = ErrTimeout;
        if (e == ErrOk)
            continue;
        if (!(opensFile && e == ErrCancelled))
            server->Forget(sequence);
        if (probe && !probeAnswered)
            server->Forget(probe);
        waitError = e;
        // A peer that leaves out a second reply while it answers others is given up as a silent
        // one: each left out costs a whole bound, which a copy of many files must not pay for
        // every file.
        const bool givenUp = e == ErrTimeout && (!probeAnswered || server->CountMissedReply() >= 2);
        if (givenUp) {
            // The peer has stopped (or cannot be relied on to answer). Its link is given up, so
            // that nothing else waits for it (the files opened ahead are given up at once, their
            // late replies never read) and the next request opens a fresh one.
            server->Drop(ErrTimeout);
            note(ErrConnectionFailed);
        } else if (e != ErrTimeout) {
            note(e);
        }
        return Packet();
    }
}

int32_t ScriptRunner::stat(FileServer *server, const std::string &path, FileInfo &info)
{
    Packet request(PtFileInfo, PacketSize::Medium);
    request << path << true;
    Packet reply = call(server, request);
    if (reply.IsNull())
        return waitError;
    uint32_t e = 0;
    bool full = false;
    reply >> e >> full;
    if (reply.Failed())
        return ErrUnexpectedPacket;
    if (e != 0)
        return static_cast<int32_t>(e);
    return ReadFileInfoFromPacket(reply, info, full) ? ErrOk : ErrUnexpectedPacket;
}

int32_t ScriptRunner::simple(FileServer *server, Packet &request)
{
    Packet reply = call(server, request);
    if (reply.IsNull())
        return waitError;
    uint32_t e = 0;
    reply >> e;
    return reply.Failed() ? ErrUnexpectedPacket : static_cast<int32_t>(e);
}

int32_t ScriptRunner::list(FileServer *server, const std::string &path, std::vector<FileInfo> &entries)
{
    entries.clear();
    for (uint32_t start = 0;;) {
        Packet request(PtListPath, PacketSize::Medium);
        request << path << start;
        Packet reply = call(server, request);
        if (reply.IsNull())
            return waitError;
        uint32_t e = 0, count = 0;
        bool more = false;
        reply >> e;
        if (e != 0)
            return static_cast<int32_t>(e);
        reply >> count >> more;
        // The count is bounded by the records actually present.
        for (uint32_t i = 0; i < count && reply.HasMoreData(); ++i) {
            FileInfo info;
            if (!ReadFileInfoFromPacket(reply, info, true))
                return ErrUnexpectedPacket;
            entries.push_back(info);
        }
        if (reply.Failed())
            return ErrUnexpectedPacket;
        if (!more || count == 0)
            return ErrOk;
        start += count;
    }
}

bool ScriptRunner::mayAsk()
{
    // From the question on, the loss of a link ends the list at once (its question with it);
    // a link already lost (its loss perhaps told while the list was in its first requests)
    // ends the script now.
    leaveFirstRequests();
    for (FileServer *server : {src, dst}) {
        if (server && !server->IsConnected()) {
            waitError = ErrConnectionFailed;
            note(ErrConnectionFailed);
            return false;
        }
    }
    return true;
}

void ScriptRunner::fileError(int32_t e, bool sourceMissing, const std::string &srcName,
                             const std::string &dstName)
{
    settle();
    note(e);
    Packet p(PtFileError);
    p << static_cast<uint32_t>(e) << sourceMissing << srcName << dstName;
    // A script that ends with this file (its link was lost) only tells it: there is nothing
    // left to skip or go on with.
    if (script.PromptOption(PtFileErrorPrompt) == ToAsk && !stopped() && mayAsk()) {
        if (engine.ask(p) < 0)
            note(ErrCancelled);
    } else {
        engine.post(p);
    }
}

TransferOption ScriptRunner::decide(uint16_t packetType, PromptType kind, const std::string &srcName,
                                    const std::string &dstName, const FileInfo *s, const FileInfo *d)
{
    TransferOption option = script.PromptOption(kind);
    if (option != ToAsk)
        return option;
    if (!mayAsk())
        return ToSkip;
    settle();
    Packet p(packetType);
    p << kind << srcName << dstName << joinPath(script.SrcDir(), srcName) << (s != nullptr) << (d != nullptr);
    if (s)
        WriteFileInfoToPacket(p, *s, true);
    if (d)
        WriteFileInfoToPacket(p, *d, true);
    int32_t answer = engine.ask(p);
    if (answer < 0) {
        note(ErrCancelled);
        return ToSkip;
    }
    return answer == ToTransfer ? ToTransfer : ToSkip;
}

void ScriptRunner::mismatch(const std::string &srcName, const std::string &dstName, const FileInfo &s,
                            const FileInfo &d)
{
    if (!mayAsk())
        return;
    settle();
    Packet p(PtDirFileMismatch);
    p << srcName << dstName << joinPath(script.SrcDir(), srcName);
    WriteFileInfoToPacket(p, s, true);
    WriteFileInfoToPacket(p, d, true);
    int32_t answer = engine.ask(p);
    if (answer != 0)
        note(ErrCancelled); // stop asked, or aborted while asking
}

} // namespace Quaylink
