#pragma once

// The client of the instrument server for one instrument: a worker thread that alone owns the
// instrument's server instance and serves one text command at a time.
//
// @code
//   CVexCOM client;                                  // the worker starts at once
//   std::string reply = client.SendCommand("getver"); // waits, at most CommandTimeout()
//   client.PostCommand("getfile {mem,a.vbf},/tmp/x");  // asynchronous: the caller must be
//   std::string r;                                    // the only sender until it has the reply
//   while (!client.WaitReply(10, r)) ...
// @endcode
//
// A failed call is retried up to three times, each time with a new server instance that is
// connected again with the stored connection text. After every command the worker fetches the
// server's pending errors ("GetErrors") and messages ("GetMsg").
//
// No sender waits without limit: a command that gets no answer within CommandTimeout() (a
// setting of the program) fails as a lost connection does. Its worker and server instance are
// abandoned (they end when the stuck call returns), the caller gets the empty reply, GetErrors()
// says why and the user is told; the next command starts a new worker, whose new server instance
// is connected again with the stored connection text first. A sender on the user-interface
// thread waits through the installed ReplyWaiter (replywait.h), which keeps the window alive and
// may offer Cancel. Commands sent inside a BackgroundCommands scope (the polling pass) give way
// to every other sender that is waiting, even while their own reply is awaited: the polling
// command is awaited a short bound over the same server instance, and only a polling command still
// unanswered then is abandoned (its worker with it, as after a time-out) and gets the empty
// reply, so a user's command never waits behind a stuck poll. Once a command of a user action has
// timed out on an instrument, the rest of that action sends that instrument nothing (GivenUp);
// every other instrument is asked as usual. A sender that posts its own requests (a download)
// waits at most as long for the turn (ExclusiveSender) and, with CollectReply, for a reply from
// the last sign that the request's work is moving on.
//
// @note Lock order: a caller that holds the scheduler's lock may call SendCommand (which takes
//       the senders' turn); code holding the turn never takes the scheduler's lock.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vexsrv {
class IVexServer;
}

namespace instrument {

/// How a wait for a reply ended.
enum class WaitResult {
    Ready,     ///< the awaited thing happened
    TimedOut,  ///< the bound passed first
    Cancelled, ///< the user stopped the wait
};

/// How a sender waits: the user-interface thread keeps its window alive, other threads block.
class ReplyWaiter {
public:
    virtual ~ReplyWaiter() = default;
    /// Waits until @p ready answers true or @p deadline passes.
    ///
    /// @param command  the command waited for (for the progress window's text)
    /// @param ready    waits up to the given milliseconds; true once the awaited thing happened
    /// @param deadline the bound of the whole wait
    virtual WaitResult Wait(const std::string &command, const std::function<bool(int)> &ready,
                            std::chrono::steady_clock::time_point deadline) = 0;
};

/// Installs the waiter of senders on the thread of the QCoreApplication (not owned); nullptr:
/// that thread blocks like any other.
void SetUiReplyWaiter(ReplyWaiter *waiter);

/// Runs @p slice until it answers true (the work is done). On the user-interface thread the
/// installed waiter runs the window's events between two slices and a long run offers Cancel
/// there; elsewhere the slices run back to back. A slice should end within a few milliseconds.
///
/// @param command the command whose reply the work reads (for the progress window's text)
/// @return Ready when the work is done, Cancelled when the user stopped it
WaitResult RunInSlices(const std::string &command, const std::function<bool()> &slice);

/// Marks the commands this thread sends in its lifetime as background work (the polling pass):
/// they wait while any other sender of the same instrument is waiting.
class BackgroundCommands {
public:
    BackgroundCommands();
    ~BackgroundCommands();
    BackgroundCommands(const BackgroundCommands &) = delete;
    BackgroundCommands &operator=(const BackgroundCommands &) = delete;

private:
    bool m_previous;
};

class CVexCOM {
public:
    /// The longest wait of a sender for its turn and its reply (default 30 seconds).
    static std::chrono::milliseconds CommandTimeout();
    /// Sets the longest wait for every client of the process (at least 1 ms).
    static void SetCommandTimeout(std::chrono::milliseconds timeout);

    /// Starts the worker. @p owner is the window handed to the server's SetOwnerWindow (0: none).
    explicit CVexCOM(std::uintptr_t owner = 0);
    /// Stops the worker after the request it serves; waits at most CommandTimeout() for that.
    virtual ~CVexCOM();
    CVexCOM(const CVexCOM &) = delete;
    CVexCOM &operator=(const CVexCOM &) = delete;

    /// Sends @p command and waits for its reply; callers of one client never overlap.
    ///
    /// @return the reply; the empty text when none came within CommandTimeout() (GetErrors() then
    ///         says so), "CANCELED" when the user stopped the wait, and the empty text at once
    ///         when this thread is already waiting for this client (a re-entered call)
    std::string SendCommand(const std::string &command);
    /// Hands @p command to the worker without waiting (no lock). Always true.
    bool PostCommand(const std::string &command);
    /// Waits up to @p timeoutMs milliseconds (-1: without limit) for the reply to the last
    /// request and takes it (no lock).
    ///
    /// @param reply set to the reply when one came; an empty reply is a reply too
    /// @return true when a reply was taken, false when the time ran out
    bool WaitReply(int timeoutMs, std::string &reply);
    /// Collects the reply to the request that the holder of the senders' turn posted, waiting
    /// through the installed waiter on the window's thread. The wait is bounded by
    /// CommandTimeout() from the last sign of life: each time the bound passes, @p moving is
    /// asked whether the request's work has moved on since, and only a request that has gets the
    /// bound anew. A request that did not move, or that the user cancelled, is given up as a lost
    /// connection is: its worker is abandoned, and after a time-out GetErrors() says why. The
    /// caller tells the user of a time-out; the polling pass then does not tell it again.
    ///
    /// @param command the posted request (for the progress window's text)
    /// @param moving  whether the work moved on since it was last asked; none: never
    /// @param late    gets the reply of a request given up here should it still come, on the
    ///                abandoned worker's thread; none: a late reply is dropped
    /// @return Ready with @p reply set; TimedOut or Cancelled without a reply
    WaitResult CollectReply(const std::string &command, std::string &reply,
                            const std::function<bool()> &moving,
                            std::function<void(const std::string &)> late = {});

    /// Every SendCommand caller waits while the holder of this guard posts and collects
    /// requests of its own with PostCommand and WaitReply (the request and reply slots are
    /// single). The holder must not call SendCommand itself.
    class SenderTurn {
    public:
        SenderTurn(SenderTurn &&other) noexcept : m_client(other.m_client) { other.m_client = nullptr; }
        SenderTurn &operator=(SenderTurn &&) = delete;
        ~SenderTurn();
        /// Whether the turn is held (a wait for it that failed gives none).
        explicit operator bool() const { return m_client != nullptr; }

    private:
        friend class CVexCOM;
        explicit SenderTurn(CVexCOM *client) : m_client(client) {}
        CVexCOM *m_client;
    };
    /// Takes the senders' turn, waiting at most CommandTimeout() for the sender before (through
    /// the installed waiter on the window's thread).
    ///
    /// @param command the request the turn is for (for the progress window's text)
    /// @param result  Ready with the turn; TimedOut or Cancelled when the turn was not had
    /// @return the turn, or an empty one (false) when it was not had
    SenderTurn ExclusiveSender(const std::string &command, WaitResult &result);

    /// The connection text used to connect again after a failed call.
    std::string GetConnection() const;
    /// Sets the connection text (the connect flow stores the "getconnection" reply).
    void SetConnection(const std::string &connection);
    /// The last "GetErrors" reply; empty when it was "OK" or none came.
    std::string GetErrors() const;
    /// The last "GetMsg" reply; empty when it was "OK" or none came.
    std::string GetMessages() const;
    /// How many senders wait for their turn now (the one being served is not counted).
    int SendersWaiting();

    /// Whether a command to this instrument timed out in the user action under way on the
    /// window's thread: the rest of that action sends it nothing (SendCommand answers the empty
    /// text at once and ExclusiveSender gives no turn, both without a message), so a silent
    /// instrument costs one bound and one message per action. The action ends when the event
    /// loop it runs in waits for the next input; false on every other thread.
    bool GivenUp();

private:
    struct Worker;
    struct GiveUp;

    /// A command of the action under way on the window's thread timed out: gives this
    /// instrument up for the rest of the action.
    void NoteTimedOut();
    /// The time-out message, naming this instrument by its connection.
    std::string TimeoutText() const;

    std::shared_ptr<Worker> CurrentWorker();
    /// Gives up the current worker (it ends when its call returns); the next request starts a
    /// new one that connects again first.
    void AbandonWorker(const std::string &errors);
    bool TakeTurn(bool background, std::chrono::steady_clock::time_point deadline, const std::string &command,
                  WaitResult &result);
    void GiveTurn();
    /// Whether a sender other than the polling pass waits for the turn.
    bool ForegroundWaiting();

    const std::uintptr_t m_Owner;
    mutable std::mutex m_WorkerLock; ///< guards the worker pointer; never held while waiting
    std::shared_ptr<Worker> m_Worker;

    std::mutex m_TurnLock; ///< leaf lock of the senders' turn
    std::condition_variable m_TurnChanged;
    bool m_TurnTaken = false;
    std::thread::id m_TurnHolder;
    int m_ForegroundWaiting = 0;
    int m_BackgroundWaiting = 0;

    /// The give-up of the action in which this instrument went silent; the window's thread only.
    std::shared_ptr<GiveUp> m_GiveUp;
    /// The user has been told that this instrument went silent, and it has not answered since:
    /// the polling pass, which asks again every few seconds, tells the same silence once.
    std::atomic<bool> m_SilenceTold{false};
};

} // namespace instrument
