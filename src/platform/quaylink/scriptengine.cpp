// Transfer scripts and the engine that runs them on a worker thread.

#include "packethandler_p.h"
#include "pathnames_p.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <thread>

namespace Quaylink {

namespace {

constexpr int kRequestTimeoutMs = 40000;
constexpr uint32_t kBlockSize = 256 * 1024;
constexpr size_t kPipelineDepth = 8;
constexpr uint64_t kProgressStep = 1024 * 1024;
/// Files of a folder opened ahead of their turn (each holds a handle on the server). The opens
/// go out in groups, once half of them have been taken: the server then takes a group in at
/// once and answers it together, and a small file costs no wake-up of its own on either side.
constexpr size_t kOpenAhead = 32;
/// Notifications held back to be delivered together: at most this many, or this long.
constexpr size_t kHeldPackets = 64;
constexpr std::chrono::milliseconds kHeldTime(20);

bool isFatal(int32_t error) { return error == ErrCancelled || error == ErrConnectionFailed; }

} // namespace

// ---------------------------------------------------------------------------------------------
// Script

Script::Script()
{
    for (auto &o : m_options)
        o = ToAsk;
}

Script::~Script() = default;

void Script::SetSrcServer(FileServer *server, bool takeOwnership)
{
    m_src.server = server;
    m_src.owned.reset(takeOwnership ? server : nullptr);
}

void Script::SetSrcServer(int type, const std::string &connection)
{
    m_src.server = nullptr;
    m_src.owned.reset();
    m_src.type = type;
    m_src.text = connection;
}

void Script::SetDstServer(FileServer *server, bool takeOwnership)
{
    m_dst.server = server;
    m_dst.owned.reset(takeOwnership ? server : nullptr);
}

void Script::SetDstServer(int type, const std::string &connection)
{
    m_dst.server = nullptr;
    m_dst.owned.reset();
    m_dst.type = type;
    m_dst.text = connection;
}

void Script::SetPromptOption(PromptType type, TransferOption option)
{
    if (type >= 0 && type < kPromptTypeCount)
        m_options[type] = option;
}

TransferOption Script::PromptOption(PromptType type) const
{
    if (type < 0 || type >= kPromptTypeCount)
        return ToAsk;
    return static_cast<TransferOption>(m_options[type].load());
}

// ---------------------------------------------------------------------------------------------
// Engine state

class EngineState {
public:
    std::shared_ptr<PacketHandler::Sink> sink;
    std::mutex mutex;
    std::condition_variable changed;
    std::thread worker;
    bool running = false;
    std::atomic<bool> aborting{false};
    uint16_t waitingFor = 0; // packet type of the prompt being answered
    bool replied = false;
    int32_t reply = 0;

    /// Notifications wait here (worker thread only) and go to the handler together: a copy of
    /// many small files wakes its receiver once for many of them, not once for each.
    std::vector<Packet> held;
    std::chrono::steady_clock::time_point firstHeld;

    void post(const Packet &packet)
    {
        const auto now = std::chrono::steady_clock::now();
        if (held.empty())
            firstHeld = now;
        held.push_back(packet);
        if (held.size() >= kHeldPackets || now - firstHeld >= kHeldTime)
            flush();
    }

    /// Hands the held notifications on, in their order. Before any wait, so that what has
    /// happened is shown while the engine waits.
    void flush()
    {
        for (const Packet &p : held)
            deliverTo(sink, p);
        held.clear();
    }

    /// Posts @p prompt and blocks until its reply (or an abort, which gives -1).
    int32_t ask(const Packet &prompt)
    {
        {
            std::lock_guard lock(mutex);
            waitingFor = prompt.Type();
            replied = false;
        }
        post(prompt);
        flush();
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return replied || aborting; });
        waitingFor = 0;
        return replied ? reply : -1;
    }

    void answer(uint16_t type, int32_t value)
    {
        std::lock_guard lock(mutex);
        if (waitingFor != type || replied)
            return;
        reply = value;
        replied = true;
        changed.notify_all();
    }

    void runList(std::vector<Script *> scripts);
};

// ---------------------------------------------------------------------------------------------
// One script's run

struct ScriptRunner {
    EngineState &engine;
    Script &script;
    FileServer *src = nullptr;
    FileServer *dst = nullptr;
    std::unique_ptr<FileServer> ownedSrc;
    std::unique_ptr<FileServer> ownedDst;
    int32_t error = ErrOk; // first error met; a fatal one ends the script
    /// Files opened ahead of their turn: source path -> sequence number of the open.
    std::map<std::string, uint32_t> openedAhead;
    /// Source files read to their end whose close goes out with the next group of opens.
    std::vector<uint32_t> closesDue;

    ScriptRunner(EngineState &e, Script &s) : engine(e), script(s) {}
    ~ScriptRunner()
    {
        releaseOpens();
        sendCloses();
    }

    bool stopped() const { return isFatal(error); }
    /// The error a link of this script went down with (0: none went down).
    int32_t linkError() const
    {
        for (FileServer *server : {src, dst})
            if (server && server->LinkError() != ErrOk)
                return server->LinkError();
        return ErrOk;
    }
    void note(int32_t e)
    {
        if (e != ErrOk && (error == ErrOk || isFatal(e)))
            error = e;
    }

    static FileServer *endpoint(Script::Endpoint &ep, std::unique_ptr<FileServer> &owned)
    {
        if (ep.server)
            return ep.server;
        owned = std::make_unique<FileServer>();
        if (owned->Connect(nullptr, ep.type, ep.text, true) != ErrOk)
            return nullptr;
        return owned.get();
    }

    /// Sends @p request and waits for its reply, giving up on abort, a dropped link or time-out.
    Packet call(FileServer *server, Packet &request)
    {
        uint32_t sequence = server->Send(request);
        if (sequence == 0) {
            note(ErrConnectionFailed);
            return Packet();
        }
        return awaitReply(server, sequence);
    }

    Packet awaitReply(FileServer *server, uint32_t sequence)
    {
        if (Packet ready = server->Await(sequence, 0); !ready.IsNull())
            return ready;
        engine.flush();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestTimeoutMs);
        for (;;) {
            Packet reply = server->Await(sequence, 100);
            if (!reply.IsNull())
                return reply;
            int32_t e = ErrOk;
            if (engine.aborting)
                e = ErrCancelled;
            else if (!server->IsConnected() || std::chrono::steady_clock::now() >= deadline)
                e = ErrConnectionFailed;
            if (e != ErrOk) {
                server->Forget(sequence);
                note(e);
                return Packet();
            }
        }
    }

    /// File information of @p path: ErrOk, ErrNotFound or another error.
    int32_t stat(FileServer *server, const std::string &path, FileInfo &info)
    {
        Packet request(PtFileInfo, PacketSize::Medium);
        request << path << true;
        Packet reply = call(server, request);
        if (reply.IsNull())
            return error;
        uint32_t e = 0;
        bool full = false;
        reply >> e >> full;
        if (reply.Failed())
            return ErrUnexpectedPacket;
        if (e != 0)
            return static_cast<int32_t>(e);
        return ReadFileInfoFromPacket(reply, info, full) ? ErrOk : ErrUnexpectedPacket;
    }

    int32_t simple(FileServer *server, Packet &request)
    {
        Packet reply = call(server, request);
        if (reply.IsNull())
            return error;
        uint32_t e = 0;
        reply >> e;
        return reply.Failed() ? ErrUnexpectedPacket : static_cast<int32_t>(e);
    }

    int32_t list(FileServer *server, const std::string &path, std::vector<FileInfo> &entries)
    {
        entries.clear();
        for (uint32_t start = 0;;) {
            Packet request(PtListPath, PacketSize::Medium);
            request << path << start;
            Packet reply = call(server, request);
            if (reply.IsNull())
                return error;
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

    // --- notifications and prompts ---

    void fileError(int32_t e, bool sourceMissing, const std::string &srcName, const std::string &dstName)
    {
        note(e);
        Packet p(PtFileError);
        p << static_cast<uint32_t>(e) << sourceMissing << srcName << dstName;
        if (script.PromptOption(PtFileErrorPrompt) == ToAsk) {
            if (engine.ask(p) < 0)
                note(ErrCancelled);
        } else {
            engine.post(p);
        }
    }

    /// The option for @p kind, asking through a prompt packet when it is "ask".
    TransferOption decide(uint16_t packetType, PromptType kind, const std::string &srcName,
                          const std::string &dstName, const FileInfo *s, const FileInfo *d)
    {
        TransferOption option = script.PromptOption(kind);
        if (option != ToAsk)
            return option;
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

    void mismatch(const std::string &srcName, const std::string &dstName, const FileInfo &s, const FileInfo &d)
    {
        Packet p(PtDirFileMismatch);
        p << srcName << dstName << joinPath(script.SrcDir(), srcName);
        WriteFileInfoToPacket(p, s, true);
        WriteFileInfoToPacket(p, d, true);
        int32_t answer = engine.ask(p);
        if (answer != 0)
            note(ErrCancelled); // stop asked, or aborted while asking
    }

    // --- copying ---

    int32_t run()
    {
        src = endpoint(script.m_src, ownedSrc);
        dst = script.m_operation == ScriptOperation::Copy ? endpoint(script.m_dst, ownedDst) : src;
        if (!src || !dst || !src->IsConnected() || !dst->IsConnected())
            return ErrCouldNotConnect;
        if (script.m_operation == ScriptOperation::Delete)
            return runDelete();

        FileInfo info;
        int32_t e = stat(src, script.SrcDir(), info);
        if (stopped())
            return error;
        if (e != ErrOk || !info.IsDirectory())
            return ErrInvalidSourceDirectory;
        e = stat(dst, script.DstDir(), info);
        if (stopped())
            return error;
        if (e == ErrOk && !info.IsDirectory())
            return ErrInvalidDestinationDirectory;
        if (e != ErrOk) {
            Packet mk(PtMakeDirectory, PacketSize::Medium);
            mk << script.DstDir();
            if (simple(dst, mk) != ErrOk)
                return stopped() ? error : ErrInvalidDestinationDirectory;
            created(script.DstDir());
        }

        std::vector<std::string> names = script.SelectedFiles();
        if (names.empty()) {
            std::vector<FileInfo> entries;
            if (list(src, script.SrcDir(), entries) != ErrOk)
                return stopped() ? error : ErrInvalidSourceDirectory;
            for (const FileInfo &f : entries)
                names.push_back(f.FileName(false));
        }
        for (const std::string &name : names) {
            if (stopped() || engine.aborting) {
                note(ErrCancelled);
                break;
            }
            copyEntry("", name);
        }
        return error;
    }

    void created(const std::string &path)
    {
        Packet p(PtCreated);
        p << path;
        engine.post(p);
    }

    /// Copies @p name of the relative folder @p rel (empty: the script's folders); @p listed is
    /// its entry in the source folder's listing when there is one (no need to ask again).
    /// @p dstListed, when given, holds the entries of the destination folder (by exact name).
    void copyEntry(const std::string &rel, const std::string &name, const FileInfo *listed = nullptr,
                   const std::map<std::string, FileInfo> *dstListed = nullptr)
    {
        std::string relName = rel.empty() ? name : rel + "\\" + name;
        if (!isPlainName(name)) {
            // A name from the peer that could point anywhere else, or longer than any file
            // system takes, is refused before any write; the message shows it cut short.
            const std::string shown = rel.empty() ? shownName(name) : rel + "\\" + shownName(name);
            fileError(ErrInvalidName, false, shown, shown);
            return;
        }
        std::string srcFolder = rel.empty() ? script.SrcDir() : joinPath(script.SrcDir(), rel);
        std::string dstFolder = rel.empty() ? script.DstDir() : joinPath(script.DstDir(), rel);
        std::string srcPath = joinPath(srcFolder, name);
        std::string dstPath = joinPath(dstFolder, name);

        FileInfo s, d;
        if (listed) {
            s = *listed;
        } else if (stat(src, srcPath, s) != ErrOk) {
            if (!stopped())
                fileError(ErrSourceFileInfo, true, relName, relName);
            return;
        }
        s.SetFileName(name);
        int32_t de = ErrNotFound;
        if (dstListed) {
            if (auto it = dstListed->find(name); it != dstListed->end()) {
                d = it->second;
                de = ErrOk;
            }
        } else {
            de = stat(dst, dstPath, d);
        }
        if (stopped())
            return;
        bool exists = de == ErrOk;
        if (exists)
            d.SetFileName(name);

        if (s.IsDirectory()) {
            if (exists && !d.IsDirectory()) {
                mismatch(relName, relName, s, d);
                return;
            }
            PromptType kind = exists ? PtDirBoth : PtDirSourceOnly;
            if (decide(PtDirPrompt, kind, relName, relName, &s, exists ? &d : nullptr) != ToTransfer)
                return;
            if (!exists) {
                Packet mk(PtMakeDirectory, PacketSize::Medium);
                mk << dstPath;
                if (int32_t e = simple(dst, mk)) {
                    if (!stopped())
                        fileError(e, false, relName, relName);
                    return;
                }
                created(dstPath);
            }
            std::vector<FileInfo> children;
            if (int32_t e = list(src, srcPath, children)) {
                if (!stopped())
                    fileError(e, false, relName, relName);
                return;
            }
            // On this PC the destination folder is read once instead of asking for each entry
            // (a folder just made is empty). Not on an instrument, which matches names
            // without regard to case.
            std::map<std::string, FileInfo> dstEntries;
            bool dstKnown = false;
            if (isPcFolder(dst, dstPath)) {
                std::vector<FileInfo> there;
                dstKnown = !exists || list(dst, dstPath, there) == ErrOk;
                for (const FileInfo &t : there)
                    dstEntries[t.FileName(false)] = t;
            }
            for (size_t i = 0; i < children.size(); ++i) {
                if (stopped() || engine.aborting) {
                    note(ErrCancelled);
                    releaseOpens();
                    return;
                }
                // The next files are opened ahead, so that their round trips overlap.
                openAhead(srcPath, children, i);
                const FileInfo &c = children[i];
                copyEntry(relName, c.FileName(false), &c, dstKnown ? &dstEntries : nullptr);
                releaseOpen(joinPath(srcPath, c.FileName(false)));
            }
            sendCloses();
            askDestinationOnly(relName, srcPath, dstPath, children);
            return;
        }

        if (exists && d.IsDirectory()) {
            mismatch(relName, relName, s, d);
            return;
        }
        PromptType kind = PtFileSourceOnly;
        if (exists) {
            if (s.FileSize() != d.FileSize())
                kind = PtFileSizeDiffers;
            else if (s.ModificationTime() > d.ModificationTime())
                kind = PtFileSourceNewer;
            else if (s.ModificationTime() < d.ModificationTime())
                kind = PtFileSourceOlder;
            else
                kind = PtFileBoth;
        }
        if (decide(PtFilePrompt, kind, relName, relName, &s, exists ? &d : nullptr) != ToTransfer)
            return;
        copyFile(relName, srcPath, dstPath, s, exists);
    }

    /// Entries only on the destination are left alone; they are only reported when asked for.
    void askDestinationOnly(const std::string &rel, const std::string &srcPath, const std::string &dstPath,
                            const std::vector<FileInfo> &children)
    {
        if (script.PromptOption(PtDirDestinationOnly) != ToAsk && script.PromptOption(PtFileDestinationOnly) != ToAsk)
            return;
        std::vector<FileInfo> others;
        if (list(dst, dstPath, others) != ErrOk)
            return;
        for (const FileInfo &o : others) {
            bool onSource = false;
            for (const FileInfo &c : children)
                onSource = onSource || c.FileName(false) == o.FileName(false);
            if (onSource || stopped())
                continue;
            std::string relName = rel + "\\" + o.FileName(false);
            if (o.IsDirectory())
                decide(PtDirPrompt, PtDirDestinationOnly, relName, relName, nullptr, &o);
            else
                decide(PtFilePrompt, PtFileDestinationOnly, relName, relName, nullptr, &o);
        }
    }

    /// Whether @p path on @p server is a folder of this PC (names match exactly there).
    static bool isPcFolder(FileServer *server, const std::string &path)
    {
        return server->ConnectionType() == CtLocal && !path.empty() && path[0] == '/';
    }

    // --- opening ahead ---

    /// Sends the open (with its first block) of @p srcPath; its reply is taken by copyFile.
    uint32_t sendOpen(const std::string &srcPath)
    {
        Packet openSrc(PtOpenRead, PacketSize::Medium);
        openSrc << srcPath << kBlockSize;
        return src->Send(openSrc);
    }

    /// Opens up to kOpenAhead of the files from @p children[@p from] on ahead of their turn, in
    /// one group with the closes due; nothing while more than half of them are still open.
    void openAhead(const std::string &srcFolder, const std::vector<FileInfo> &children, size_t from)
    {
        const bool due = from < children.size() && !openedAhead.count(joinPath(srcFolder, children[from].FileName(false)));
        if (openedAhead.size() > kOpenAhead / 2 && !due)
            return;
        std::vector<Packet> group = closeRequests();
        const size_t closes = group.size();
        std::vector<std::string> paths;
        for (size_t j = from; j < children.size() && openedAhead.size() + paths.size() < kOpenAhead; ++j) {
            const std::string name = children[j].FileName(false);
            if (children[j].IsDirectory() || !isPlainName(name))
                continue;
            const std::string path = joinPath(srcFolder, name);
            if (openedAhead.count(path))
                continue;
            Packet open(PtOpenRead, PacketSize::Medium);
            open << path << kBlockSize;
            group.push_back(open);
            paths.push_back(path);
        }
        if (group.empty())
            return;
        const std::vector<uint32_t> sequences = src->SendAll(group);
        for (size_t i = 0; i < closes; ++i)
            src->Forget(sequences[i]);
        for (size_t i = 0; i < paths.size(); ++i)
            if (sequences[closes + i] != 0)
                openedAhead[paths[i]] = sequences[closes + i];
    }

    /// The close requests of the files read to their end (not answered: the server takes requests
    /// in order, so a handle is closed before anything asked after it).
    std::vector<Packet> closeRequests()
    {
        std::vector<Packet> requests;
        for (uint32_t handle : closesDue) {
            Packet close(PtCloseFile);
            close << handle << false;
            requests.push_back(close);
        }
        closesDue.clear();
        return requests;
    }

    /// Sends the closes due now.
    void sendCloses()
    {
        if (closesDue.empty() || !src || !src->IsConnected()) {
            closesDue.clear();
            return;
        }
        std::vector<Packet> group = closeRequests();
        for (uint32_t sequence : src->SendAll(group))
            src->Forget(sequence);
    }

    /// Closes a source file read to its end: with the next group of opens, or now when many
    /// are due (each holds a handle on the server).
    void closeSource(uint32_t handle)
    {
        closesDue.push_back(handle);
        if (closesDue.size() >= kOpenAhead)
            sendCloses();
    }

    /// Closes a file opened ahead that was not copied (skipped, refused, failed before).
    void releaseOpen(const std::string &srcPath)
    {
        auto it = openedAhead.find(srcPath);
        if (it == openedAhead.end())
            return;
        const uint32_t sequence = it->second;
        openedAhead.erase(it);
        Packet reply;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestTimeoutMs);
        engine.flush();
        while (reply.IsNull() && !engine.aborting && src->IsConnected() && std::chrono::steady_clock::now() < deadline)
            reply = src->Await(sequence, 100);
        uint32_t e = 1, handle = 0;
        if (!reply.IsNull())
            reply >> e >> handle;
        else
            src->Forget(sequence);
        if (e == 0 && !reply.Failed())
            closeSource(handle);
    }

    void releaseOpens()
    {
        while (!openedAhead.empty())
            releaseOpen(openedAhead.begin()->first);
    }

    void endFile(bool ok)
    {
        Packet p(PtEndFile);
        p << ok;
        engine.post(p);
    }

    /// Closes @p handle; with @p result, waits for the server's answer, else only sends (the
    /// server takes requests in order, so the handle is closed before anything asked later).
    void closeFile(FileServer *server, uint32_t handle, bool commit, int32_t *result)
    {
        Packet request(PtCloseFile);
        request << handle << commit;
        if (!server->IsConnected())
            return;
        uint32_t sequence = server->Send(request);
        if (!result) {
            server->Forget(sequence);
            return;
        }
        // An aborted list does not wait for a server that may never answer (it gives the file
        // up either way).
        Packet reply;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestTimeoutMs);
        reply = sequence ? server->Await(sequence, 0) : Packet();
        if (reply.IsNull())
            engine.flush();
        while (sequence && reply.IsNull() && !engine.aborting && server->IsConnected() &&
               std::chrono::steady_clock::now() < deadline)
            reply = server->Await(sequence, 100);
        uint32_t e = ErrConnectionFailed;
        if (!reply.IsNull())
            reply >> e;
        else
            server->Forget(sequence);
        if (result)
            *result = static_cast<int32_t>(e);
    }

    void copyFile(const std::string &relName, const std::string &srcPath, const std::string &dstPath,
                  const FileInfo &s, bool replacing)
    {
        uint64_t size = s.FileSize();
        {
            Packet begin(PtBeginFile);
            begin << srcPath << size;
            engine.post(begin);
        }
        // The open's reply brings the first block too: a small file takes one round trip, or
        // none of its own when it was opened ahead.
        Packet reply;
        if (auto ahead = openedAhead.find(srcPath); ahead != openedAhead.end()) {
            const uint32_t sequence = ahead->second;
            openedAhead.erase(ahead);
            reply = awaitReply(src, sequence);
        } else {
            const uint32_t sequence = sendOpen(srcPath);
            if (sequence == 0)
                note(ErrConnectionFailed);
            else
                reply = awaitReply(src, sequence);
        }
        uint32_t e = 0, srcHandle = 0, dstHandle = 0;
        const char *first = nullptr;
        size_t firstLength = 0;
        bool haveFirst = false;
        if (!reply.IsNull()) {
            reply >> e >> srcHandle;
            FileInfo opened;
            if (e == 0 && ReadFileInfoFromPacket(reply, opened, true) && reply.HasMoreData())
                haveFirst = reply.ReadBytes(first, firstLength);
            if (reply.Failed() && e == 0)
                e = static_cast<uint32_t>(ErrUnexpectedPacket);
            // The file is copied as it is when opened (it may have grown or shrunk since the
            // folder was listed), as a copy on one file system would.
            if (e == 0)
                size = opened.FileSize();
        }
        if (reply.IsNull() || e != 0) {
            endFile(false);
            if (!stopped())
                fileError(e ? static_cast<int32_t>(e) : ErrUnexpectedPacket, false, relName, relName);
            return;
        }
        Packet openDst(PtOpenWrite, PacketSize::Medium);
        openDst << dstPath << size << s.ModificationTime();
        // (The open's reply stays: the first block is read from it.)
        Packet created = call(dst, openDst);
        e = 0;
        if (!created.IsNull())
            created >> e >> dstHandle;
        if (created.IsNull() || e != 0) {
            closeSource(srcHandle);
            endFile(false);
            if (!stopped())
                fileError(e ? static_cast<int32_t>(e) : ErrUnexpectedPacket, false, relName, relName);
            return;
        }

        int32_t failure = pump(srcHandle, dstHandle, size, haveFirst ? first : nullptr, firstLength);
        if (failure == ErrOk)
            closeFile(dst, dstHandle, true, &failure);
        else
            closeFile(dst, dstHandle, false, nullptr);
        closeSource(srcHandle);
        endFile(failure == ErrOk);
        if (failure != ErrOk) {
            if (!stopped())
                fileError(failure, false, relName, relName);
            return;
        }
        ++script.m_filesDone;
        script.m_bytesDone += size;
        if (replacing) {
            Packet renamed(PtRenamed);
            renamed << dstPath;
            engine.post(renamed);
        }
    }

    /// Moves the bytes with several block reads and writes in flight; @p first (when not null)
    /// holds the first block, come with the open.
    int32_t pump(uint32_t srcHandle, uint32_t dstHandle, uint64_t size, const char *first, size_t firstLength)
    {
        std::deque<std::pair<uint32_t, uint64_t>> reads; // sequence, offset
        std::deque<uint32_t> writes;
        uint64_t next = 0, done = 0, reported = 0;
        auto finishWrite = [&]() -> int32_t {
            Packet w = awaitReply(dst, writes.front());
            writes.pop_front();
            if (w.IsNull())
                return error;
            uint32_t e = 0;
            w >> e;
            return w.Failed() ? ErrUnexpectedPacket : static_cast<int32_t>(e);
        };
        auto forgetAll = [&]() {
            for (auto &r : reads)
                src->Forget(r.first);
            for (uint32_t w : writes)
                dst->Forget(w);
        };
        if (first && size > 0) {
            // Like every block it must come whole (a source that shrank fails the file), and
            // beyond the listed size nothing is copied.
            const uint64_t expected = std::min<uint64_t>(kBlockSize, size);
            if (firstLength < expected)
                return ErrIo;
            Packet w(PtWriteBlock, PacketSize::Large);
            w << dstHandle << uint64_t(0);
            w.WriteBytes(first, static_cast<size_t>(expected));
            uint32_t ws = dst->Send(w);
            if (ws == 0) {
                note(ErrConnectionFailed);
                return ErrConnectionFailed;
            }
            writes.push_back(ws);
            next = done = expected;
            if (done == size && size > 0) {
                reported = done;
                Packet progress(PtFileProgress);
                progress << size << done;
                engine.post(progress);
            }
        }
        for (;;) {
            if (engine.aborting) {
                note(ErrCancelled);
                forgetAll();
                return ErrCancelled;
            }
            while (reads.size() < kPipelineDepth && next < size) {
                uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(kBlockSize, size - next));
                Packet r(PtReadBlock);
                r << srcHandle << next << length;
                uint32_t sequence = src->Send(r);
                if (sequence == 0) {
                    note(ErrConnectionFailed);
                    forgetAll();
                    return ErrConnectionFailed;
                }
                reads.emplace_back(sequence, next);
                next += length;
            }
            if (reads.empty())
                break;
            auto [sequence, offset] = reads.front();
            reads.pop_front();
            Packet block = awaitReply(src, sequence);
            if (block.IsNull()) {
                forgetAll();
                return error;
            }
            uint32_t e = 0;
            uint64_t echoed = 0;
            const char *data = nullptr;
            size_t length = 0;
            block >> e >> echoed;
            if (e == 0 && (echoed != offset || !block.ReadBytes(data, length)))
                e = static_cast<uint32_t>(ErrUnexpectedPacket);
            // Every block must come whole: a source that ends before the size it announced
            // (it shrank, or the peer cut it) fails the file, which then replaces nothing.
            const uint64_t expected = std::min<uint64_t>(kBlockSize, size - offset);
            if (e == 0 && length < expected)
                e = static_cast<uint32_t>(ErrIo);
            if (e != 0) {
                forgetAll();
                return static_cast<int32_t>(e);
            }
            Packet w(PtWriteBlock, PacketSize::Large);
            if (length > expected) {
                length = static_cast<size_t>(expected); // the file grew: copy what was listed
                w << dstHandle << offset;
                w.WriteBytes(data, length);
            } else {
                // A block reply (error, offset, bytes) becomes the write request (handle, offset,
                // bytes) by replacing its first four bytes, so the data is not copied again.
                std::string &payload = PacketAccess::data(w)->payload;
                payload = std::move(PacketAccess::data(block)->payload);
                for (int i = 0; i < 4; ++i)
                    payload[static_cast<size_t>(i)] = static_cast<char>((dstHandle >> (8 * i)) & 0xFF);
            }
            uint32_t ws = dst->Send(w);
            if (ws == 0) {
                note(ErrConnectionFailed);
                forgetAll();
                return ErrConnectionFailed;
            }
            writes.push_back(ws);
            if (writes.size() >= kPipelineDepth)
                if (int32_t we = finishWrite()) {
                    forgetAll();
                    return we;
                }
            done += length;
            if (done - reported >= kProgressStep || done == size) {
                reported = done;
                Packet progress(PtFileProgress);
                progress << size << done;
                engine.post(progress);
            }
        }
        while (!writes.empty())
            if (int32_t we = finishWrite()) {
                forgetAll();
                return we;
            }
        if (size == 0) {
            Packet progress(PtFileProgress);
            progress << size << done;
            engine.post(progress);
        }
        return ErrOk;
    }

    // --- deleting ---

    int32_t runDelete()
    {
        std::vector<std::string> names = script.SelectedFiles();
        for (const std::string &name : names) {
            if (engine.aborting) {
                note(ErrCancelled);
                break;
            }
            if (!isPlainName(name)) {
                fileError(ErrInvalidName, false, shownName(name), shownName(name));
                continue;
            }
            std::string path = joinPath(script.SrcDir(), name);
            FileInfo info;
            int32_t e = stat(src, path, info);
            if (stopped())
                break;
            if (e == ErrOk && info.IsDirectory()) {
                Packet r(PtRemoveDirectory, PacketSize::Medium);
                r << path << true;
                e = simple(src, r);
                Packet p(PtDirDeleted);
                p << static_cast<uint32_t>(e) << name << true << path;
                engine.post(p);
            } else {
                if (e == ErrOk) {
                    Packet r(PtRemoveFile, PacketSize::Medium);
                    r << path;
                    e = simple(src, r);
                }
                Packet p(PtFileDeleted);
                p << static_cast<uint32_t>(e) << name;
                engine.post(p);
            }
            if (e == ErrOk)
                ++script.m_filesDone;
            else
                note(e);
            if (stopped())
                break;
        }
        return error;
    }
};

void EngineState::runList(std::vector<Script *> scripts)
{
    int32_t listError = ErrOk;
    for (size_t i = 0; i < scripts.size(); ++i) {
        Script &script = *scripts[i];
        script.m_filesDone = 0;
        script.m_bytesDone = 0;
        int32_t e = ErrCancelled;
        if (listError == ErrOk && !aborting) {
            Packet started(PtScriptStarted);
            started << static_cast<uint32_t>(i);
            post(started);
            ScriptRunner runner(*this, script);
            e = runner.run();
            // A script ended by the loss of its link (stopped for it, or finding it gone) ends
            // with the reason the link gave: a corrupt stream, a peer that hung up, a time-out.
            if (int32_t lost = runner.linkError(); lost != ErrOk && isFatal(e)) {
                e = lost;
                if (listError == ErrOk)
                    listError = lost;
            }
        }
        script.m_error = e;
        Packet finished(PtScriptFinished);
        finished << static_cast<uint32_t>(i) << static_cast<uint32_t>(e) << script.m_filesDone
                 << script.m_bytesDone;
        post(finished);
        flush();
        if (isFatal(e) && listError == ErrOk)
            listError = e;
        if (aborting && listError == ErrOk)
            listError = ErrCancelled;
    }
    Packet completed(PtScriptListCompleted);
    completed << static_cast<uint32_t>(listError);
    post(completed);
    flush();
    std::lock_guard lock(mutex);
    running = false;
}

// ---------------------------------------------------------------------------------------------
// ScriptEngine

ScriptEngine::ScriptEngine(PacketHandler *handler) : m_state(std::make_shared<EngineState>())
{
    m_state->sink = handler ? handler->sink() : nullptr;
}

ScriptEngine::~ScriptEngine()
{
    Abort();
    if (m_state->worker.joinable())
        m_state->worker.join();
}

bool ScriptEngine::ExecuteScripts(int count, Script *const *scripts, bool wait)
{
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->running)
            return false;
        m_state->running = true;
    }
    if (m_state->worker.joinable())
        m_state->worker.join();
    m_state->aborting = false;
    std::vector<Script *> list;
    for (int i = 0; i < count && scripts; ++i)
        if (scripts[i])
            list.push_back(scripts[i]);
    m_state->worker = std::thread([state = m_state, list] { state->runList(list); });
    if (wait)
        m_state->worker.join();
    return true;
}

bool ScriptEngine::IsRunning() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->running;
}

void ScriptEngine::Abort()
{
    std::lock_guard lock(m_state->mutex);
    if (!m_state->running)
        return;
    m_state->aborting = true;
    m_state->changed.notify_all();
}

void ScriptEngine::DirPromptReply(TransferOption reply) { m_state->answer(PtDirPrompt, reply); }
void ScriptEngine::FilePromptReply(TransferOption reply) { m_state->answer(PtFilePrompt, reply); }
void ScriptEngine::FileErrorReply(TransferOption reply) { m_state->answer(PtFileError, reply); }
void ScriptEngine::DirFileMismatchPromptReply(bool stop) { m_state->answer(PtDirFileMismatch, stop ? 1 : 0); }

} // namespace Quaylink
