#pragma once

// The worker side of the script engine, shared by the files that run a script: the engine's
// state (the thread, the prompt being answered, the notifications held back) and ScriptRunner,
// which runs one script on the worker thread.
//
// Files: scriptengine.cpp (the list and the ScriptEngine members), scriptrequests.cpp (requests
// to the servers, notifications and prompts), scripttree.cpp (walking the folders to copy or
// delete), scriptfiles.cpp (opening ahead, copying one file's bytes, closing, handing small
// files to scriptwrites.cpp, which writes them to a PC folder in the background).

#include "filewrite_p.h"
#include "packethandler_p.h"
#include "pathnames_p.h"
#include "scriptwrites_p.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Quaylink {

/// The bound of one reply: a peer silent this long has stopped (its link is given up); a reply
/// missing this long while the peer answers otherwise was dropped (its request fails alone).
constexpr int kRequestTimeoutMs = 40000;
/// How long a list stopped by its caller still waits for the answers of the files it opened
/// (at most one bound), to close them: a server allows each client a few open files only.
/// Answers still missing then cost the link (closed, with every file it held open).
constexpr int kAbortGraceMs = 2000;
constexpr uint32_t kBlockSize = 256 * 1024;
constexpr size_t kPipelineDepth = 8;
constexpr uint64_t kProgressStep = 1024 * 1024;
/// Files of a folder opened ahead of their turn (each holds a handle on the server). The opens
/// go out in groups, once half of them have been taken: the server then takes a group in at
/// once and answers it together, and a small file costs no wake-up of its own on either side.
constexpr size_t kOpenAhead = 32;
/// Small files written to this PC in the background (BackgroundWrites), by this many threads,
/// before the script waits for the first of them: at most this many, holding at most this many
/// bytes.
constexpr size_t kBackgroundThreads = 2;
constexpr size_t kBackgroundFiles = 64;
constexpr uint64_t kBackgroundBytes = 4 * 1024 * 1024;
/// Notifications held back to be delivered together: at most this many, or this long.
constexpr size_t kHeldPackets = 64;
constexpr std::chrono::milliseconds kHeldTime(20);

inline bool isFatal(int32_t error) { return error == ErrCancelled || error == ErrConnectionFailed; }

/// What the engine and its worker share: the worker thread, whether a list runs or is being
/// aborted, the prompt waiting for its answer, and the notifications held back.
class EngineState {
public:
    std::shared_ptr<PacketHandler::Sink> sink;
    std::mutex mutex;
    std::condition_variable changed;
    std::thread worker;
    bool running = false;
    std::atomic<bool> aborting{false};
    std::atomic<int> replyTimeMs{kRequestTimeoutMs};
    /// The running script is still in its first requests, which only read (ScriptRunner::call).
    std::atomic<bool> firstRequests{false};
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

/// One script's run on the worker thread: its two servers, the first error met, and the files
/// opened ahead of their turn.
struct ScriptRunner {
    EngineState &engine;
    Script &script;
    FileServer *src = nullptr;
    FileServer *dst = nullptr;
    std::unique_ptr<FileServer> ownedSrc;
    std::unique_ptr<FileServer> ownedDst;
    int32_t error = ErrOk; // first error met; a fatal one ends the script
    /// Why the last wait for a reply gave no reply: ErrCancelled (aborted), ErrConnectionFailed
    /// (the link went down), ErrTimeout (the reply was dropped, or the peer fell silent and its
    /// link was given up).
    int32_t waitError = ErrOk;
    /// Files opened ahead of their turn: source path -> sequence number of the open.
    std::map<std::string, uint32_t> openedAhead;
    /// Source files read to their end whose close goes out with the next group of opens.
    std::vector<uint32_t> closesDue;
    /// Small files being written to this PC in the background, and the bytes they hold.
    std::unique_ptr<BackgroundWrites> writes;
    uint64_t writesBytes = 0;
    bool writesRefused = false; ///< no writing thread could be started
    bool settling = false;
    /// SteadyMs() by which a stopped list gives up the answers of its opens (0: not stopped).
    int64_t abortGiveUpAt = 0;
    /// A file opened on the source may stay open there: its answer never came.
    bool openLeftOpen = false;

    ScriptRunner(EngineState &e, Script &s) : engine(e), script(s) {}
    ~ScriptRunner();

    bool stopped() const { return isFatal(error); }
    /// The error a link of this script went down with (0: none went down).
    int32_t linkError() const;
    void note(int32_t e);

    static FileServer *endpoint(Script::Endpoint &ep, std::unique_ptr<FileServer> &owned);

    /// Sends @p request and waits for its reply, giving up on abort, a dropped link or time-out.
    /// A request to the destination waits for the files written in the background first.
    /// One of the script's first requests (they only read) whose link is lost, its peer having
    /// hung up (a server ends an idle link just as the request goes out), is asked once more on
    /// the link opened again; a request that changes something never is.
    Packet call(FileServer *server, Packet &request);
    Packet callOnce(FileServer *server, Packet &request);
    /// The script changes something, or opens a file, from now on: no request is asked again.
    void leaveFirstRequests() { engine.firstRequests = false; }

    /// Waits for the reply of @p sequence; a null packet and waitError say why none came. After
    /// half a bound a keep-alive is asked: a peer that answers it (the server answers in order)
    /// has dropped this reply, which fails its request alone once the bound is over. A peer from
    /// which nothing at all came for a whole bound has stopped: its link is given up at once
    /// (ErrTimeout), which ends the script, gives up the files opened ahead, and lets the next
    /// request start on a fresh link.
    /// A second reply left out on one link gives that link up as a silent peer's is.
    /// An open's reply (@p opensFile) is kept on abort: its file is closed by releaseOpen.
    Packet awaitReply(FileServer *server, uint32_t sequence, bool opensFile = false);

    /// The reason to give for a file that failed with @p e: the link's loss when the failure
    /// ended the script.
    int32_t reasonFor(int32_t e) const { return stopped() && waitError != ErrOk ? waitError : e; }
    /// Whether a file that failed is named: always, but for the files of a list stopped by its
    /// caller (its link lost with a file's request is named all the same, even when the
    /// caller, hearing of the loss first, stops the list meanwhile).
    bool namesFailures() const { return !engine.aborting || (stopped() && waitError != ErrCancelled); }

    /// File information of @p path: ErrOk, ErrNotFound or another error.
    int32_t stat(FileServer *server, const std::string &path, FileInfo &info);

    int32_t simple(FileServer *server, Packet &request);

    int32_t list(FileServer *server, const std::string &path, std::vector<FileInfo> &entries);

    // --- notifications and prompts ---

    /// Before a question: ends the first requests, and false (the script ends) when a link of
    /// the script is lost.
    bool mayAsk();

    void fileError(int32_t e, bool sourceMissing, const std::string &srcName, const std::string &dstName);

    /// The option for @p kind, asking through a prompt packet when it is "ask".
    TransferOption decide(uint16_t packetType, PromptType kind, const std::string &srcName,
                          const std::string &dstName, const FileInfo *s, const FileInfo *d);

    void mismatch(const std::string &srcName, const std::string &dstName, const FileInfo &s, const FileInfo &d);

    // --- copying ---

    int32_t run();

    void created(const std::string &path);

    /// Copies @p name of the relative folder @p rel (empty: the script's folders); @p listed is
    /// its entry in the source folder's listing when there is one (no need to ask again).
    /// @p dstListed, when given, holds the entries of the destination folder (by exact name).
    void copyEntry(const std::string &rel, const std::string &name, const FileInfo *listed = nullptr,
                   const std::map<std::string, FileInfo> *dstListed = nullptr);

    /// Entries only on the destination are left alone; they are only reported when asked for.
    void askDestinationOnly(const std::string &rel, const std::string &srcPath, const std::string &dstPath,
                            const std::vector<FileInfo> &children);

    /// Whether @p path on @p server is a folder of this PC (names match exactly there).
    static bool isPcFolder(FileServer *server, const std::string &path);

    // --- opening ahead ---

    /// Sends the open (with its first block) of @p srcPath; its reply is taken by copyFile.
    uint32_t sendOpen(const std::string &srcPath);

    /// Opens up to kOpenAhead of the files from @p children[@p from] on ahead of their turn, in
    /// one group with the closes due; nothing while more than half of them are still open.
    void openAhead(const std::string &srcFolder, const std::vector<FileInfo> &children, size_t from);

    /// The close requests of the files read to their end (not answered: the server takes requests
    /// in order, so a handle is closed before anything asked after it).
    std::vector<Packet> closeRequests();

    /// Sends the closes due now.
    void sendCloses();

    /// Closes a source file read to its end: with the next group of opens, or now when many
    /// are due (each holds a handle on the server).
    void closeSource(uint32_t handle);

    /// Closes a file opened ahead that was not copied (skipped, refused, failed before, or the
    /// list was stopped: its answer is still awaited a little, so that the file is closed).
    void releaseOpen(const std::string &srcPath);

    void releaseOpens();

    void endFile(bool ok);

    void copyFile(const std::string &relName, const std::string &srcPath, const std::string &dstPath,
                  const FileInfo &s, bool replacing);

    // --- writing in the background ---

    /// Whether a file of @p size whose first @p firstLength bytes came with its open is written
    /// in the background: the whole file is here, and @p dstPath is a path of this PC.
    bool writesInBackground(const std::string &dstPath, uint64_t size, size_t firstLength, bool haveFirst);
    /// Hands the file over; its outcome is reported once it is done, in order.
    void writeInBackground(BackgroundWrites::Job job);
    /// Reports the files written in the background that are done, waiting for at least
    /// @p atLeast more of them (SIZE_MAX: all). Anything else the script tells or asks of the
    /// destination settles them all first, so that everything is told in the files' order.
    void settle(size_t atLeast = SIZE_MAX);
    /// Tells how a file written in the background went: its beginning when not told yet, the
    /// loss of its link, its progress, then fileDone.
    void report(const BackgroundWrites::Job &job);

    /// Moves the bytes to @p out with several block reads and writes in flight; @p first (when
    /// not null) holds the first block, come with the open. Waits for every write; commits
    /// nothing.
    int32_t pump(uint32_t srcHandle, FileWrite &out, uint64_t size, const char *first, size_t firstLength);

    /// The destination as a copy on this thread writes to it (scriptfiles.cpp).
    class DestinationLink;

    // --- a file's end, written here or in the background ---

    /// How one file's copy ended.
    struct FileOutcome {
        std::string relName;
        std::string dstPath;
        uint64_t size = 0;
        bool replacing = false;
        /// Both ends were opened; else openError says why not: the server's answer when
        /// openAnswered, else the reason no answer came (told as the link's loss when that
        /// ended the script).
        bool opened = true;
        int32_t openError = ErrOk;
        bool openAnswered = true;
        /// The writes or the commit failed with this.
        int32_t failure = ErrOk;
    };

    /// Ends the file: PtEndFile, then the failure named (unless the caller stopped the list), or
    /// the counts and PtRenamed for a file that replaced another.
    void fileDone(const FileOutcome &file);

    // --- deleting ---

    int32_t runDelete();
};

} // namespace Quaylink
