#include "instrument/vexcom.h"

#include "common/listtext.h"
#include "instrument/instrumenttext.h"
#include "platform/ui/ui.h"
#include "platform/vexsrv/vexsrv.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <climits>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace instrument {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int kAttempts = 3;
const char *const kStartError = "Error starting VexServer";
/// The worker's niceness: below the user-interface thread, yet never starved by a busy
/// process on the same core (an idle scheduling class would be).
constexpr int kWorkerNice = 5;

std::atomic<long long> g_commandTimeoutMs{30000};
std::atomic<ReplyWaiter *> g_uiWaiter{nullptr};
thread_local bool t_background = false;

/// Lowers the calling thread's priority within the normal scheduling class.
void LowerWorkerPriority()
{
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    const int current = getpriority(PRIO_PROCESS, tid);
    setpriority(PRIO_PROCESS, tid, std::max(current, kWorkerNice));
}

/// Shows @p text without blocking the calling thread: from a worker thread the box is posted to
/// the user-interface thread, which may itself be waiting for this worker.
void ShowInstrumentMessage(const std::string &text)
{
    const ui::Message message{text, "VexHaul", ui::Icon::Warning, ui::Buttons::Ok};
    QCoreApplication *app = QCoreApplication::instance();
    if (app && app->thread() != QThread::currentThread())
        QMetaObject::invokeMethod(
            app, [message] { ui::prompter().show(message); }, Qt::QueuedConnection);
    else
        ui::prompter().show(message);
}

/// The first characters of a connection text that name the instrument to the user (its node text).
constexpr size_t kNamedCharacters = 512;

/// Why a command got no answer, naming the instrument by its node text (from @p connection; no
/// name while it has none).
std::string SilenceText(const std::string &connection)
{
    const long long seconds = (g_commandTimeoutMs.load() + 999) / 1000;
    const std::string name = CMultiArray(connection.substr(0, kNamedCharacters)).GetAt(0).ToString();
    return "The instrument " + (name.empty() ? std::string() : "\"" + name + "\" ") + "did not answer within " +
           std::to_string(seconds) + (seconds == 1 ? " second" : " seconds") + "; its connection is taken as lost.";
}

bool OnUiThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return app && app->thread() == QThread::currentThread();
}

/// Milliseconds left until @p deadline, at least 0.
int MsUntil(SteadyClock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

/// How often a polling command that waits for its reply looks whether a user's command waits
/// for the turn.
constexpr int kYieldCheckMs = 5;

/// How long a user's command waits for a polling command that is being answered before that
/// poll is taken as stuck and its exchange abandoned: below the half second after which a
/// wait shows its window.
constexpr int kPollAnswerBoundMs = 400;

/// Waits for @p ready until @p deadline: through the user-interface waiter on that thread,
/// else blocking.
WaitResult Await(const std::string &command, const std::function<bool(int)> &ready,
                 SteadyClock::time_point deadline)
{
    ReplyWaiter *waiter = g_uiWaiter.load();
    if (waiter && OnUiThread())
        return waiter->Wait(command, ready, deadline);
    return ready(MsUntil(deadline)) ? WaitResult::Ready : WaitResult::TimedOut;
}

} // namespace

// ---- the worker --------------------------------------------------------------------------

/// One worker thread with its server instance and its single request and reply slots. The
/// thread holds a reference, so an abandoned worker lives until its stuck call returns.
struct CVexCOM::Worker {
    std::mutex lock; ///< guards the texts and both events; never held while calling out
    std::condition_variable signal;
    std::string command;
    std::string reply;
    std::string errors;
    std::string messages;
    std::string connection;
    bool requestSignalled = false; ///< auto-reset request event
    bool replySignalled = false;   ///< auto-reset reply event
    bool quit = false;
    bool reconnectFirst = false; ///< a successor: connect with the stored text before the first command
    bool serving = false;        ///< a request is being served
    /// Gets the reply of a request that was given up, once it is served.
    std::function<void(const std::string &)> lateReply;
    std::uintptr_t owner = 0;
    std::unique_ptr<vexsrv::IVexServer> server; ///< the thread's alone
    std::thread thread;

    static std::shared_ptr<Worker> Start(std::uintptr_t owner, std::string connection, bool reconnectFirst,
                                         std::string errors)
    {
        auto worker = std::make_shared<Worker>();
        worker->owner = owner;
        worker->connection = std::move(connection);
        worker->reconnectFirst = reconnectFirst;
        worker->errors = std::move(errors);
        worker->thread = std::thread([worker] { worker->Run(); });
        return worker;
    }

    void Post(const std::string &text)
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            command = text;
            requestSignalled = true;
        }
        signal.notify_all();
    }

    bool Wait(int timeoutMs, std::string &out)
    {
        std::unique_lock<std::mutex> guard(lock);
        const auto signalled = [this] { return replySignalled; };
        if (timeoutMs < 0)
            signal.wait(guard, signalled);
        else if (!signal.wait_for(guard, std::chrono::milliseconds(timeoutMs), signalled))
            return false;
        replySignalled = false;
        out = reply;
        return true;
    }

    /// Ends the thread after the request it serves (or at once when idle); nothing it answers
    /// is waited for.
    void Abandon()
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            quit = true;
            requestSignalled = true;
        }
        signal.notify_all();
        if (thread.joinable())
            thread.detach();
    }

    void SignalReply()
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            replySignalled = true;
        }
        signal.notify_all();
    }

    void Run()
    {
        LowerWorkerPriority();
        for (;;) {
            std::string text;
            {
                std::unique_lock<std::mutex> guard(lock);
                signal.wait(guard, [this] { return requestSignalled; });
                requestSignalled = false;
                if (quit) {
                    guard.unlock();
                    server.reset();
                    SignalReply();
                    return;
                }
                text = command;
                serving = true;
            }
            Serve(text);
            std::function<void(const std::string &)> late;
            std::string served;
            {
                std::lock_guard<std::mutex> guard(lock);
                serving = false;
                late = std::move(lateReply);
                lateReply = nullptr;
                served = reply;
            }
            SignalReply();
            if (late)
                late(served);
        }
    }

    /// Hands the reply of the request given up to @p late: once it is served, or at once when
    /// it already was and nobody took the reply.
    void HandOverLateReply(std::function<void(const std::string &)> late)
    {
        std::string ready;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (serving || requestSignalled) {
                lateReply = std::move(late);
                return;
            }
            if (!replySignalled)
                return;
            replySignalled = false;
            ready = reply;
        }
        late(ready);
    }

    void Serve(const std::string &text)
    {
        std::string answer;
        bool answered = false;
        bool connectFirst;
        std::string stored;
        {
            std::lock_guard<std::mutex> guard(lock);
            connectFirst = reconnectFirst && !connection.empty();
            reconnectFirst = false;
            stored = connection;
        }
        for (int attempt = 0; !answered && attempt < kAttempts; ++attempt) {
            if (!connectFirst) {
                if (!server && !ConnectServer())
                    return;
                answered = CallServer(answer, text);
                if (answered)
                    break;
            }
            connectFirst = false;
            // A failed call (or a successor's first): a new server instance, connected again
            // with the stored text.
            server.reset();
            if (!ConnectServer())
                return;
            std::string connectReply;
            if (CallServer(connectReply, "SetConnection " + stored)) {
                if (Lower(connectReply) != "ok") {
                    answer = connectReply;
                    break;
                }
                answered = CallServer(answer, text);
            }
        }
        std::string errorText, messageText;
        CallServer(errorText, "GetErrors");
        CallServer(messageText, "GetMsg");
        std::lock_guard<std::mutex> guard(lock);
        reply = answer;
        errors = errorText == "OK" ? std::string() : errorText;
        messages = messageText == "OK" ? std::string() : messageText;
    }

    bool ConnectServer()
    {
        server = vexsrv::CreateVexServer();
        if (server) {
            if (owner)
                server->SetOwnerWindow(owner);
            return true;
        }
        ShowInstrumentMessage(kStartError);
        std::lock_guard<std::mutex> guard(lock);
        reply = kStartError;
        return false;
    }

    bool CallServer(std::string &out, const std::string &text)
    {
        std::string answer;
        if (!server || !server->Command(answer, text))
            return false;
        out = answer;
        return true;
    }
};

// ---- the give-up of a silent instrument ----------------------------------------------------
//
// A user action is what the window's thread does for one input (a click, a key, a bus call)
// until its event loop waits for the next one. Once a command of it has timed out on this
// instrument, the rest of the action sends this instrument nothing; every other instrument is
// asked as usual. A modal box or dialog shown within the action runs a loop of its own one
// level deeper; only the loop the action runs in (or one further out) going idle ends the
// give-up. Without a running event loop (a program's start-up, tests that call in directly)
// every command is an action of its own.

/// Made on the window's thread when a command of this instrument timed out there; dropped by
/// the instrument (or the next look at it) once the action has ended.
struct CVexCOM::GiveUp {
    int loopLevel = 0;
    bool ended = false; ///< the action's loop waited for the next input
    QMetaObject::Connection idle;
    ~GiveUp() { QObject::disconnect(idle); }
};

void CVexCOM::NoteTimedOut()
{
    if (!OnUiThread() || GivenUp())
        return;
    const int level = QThread::currentThread()->loopLevel();
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread());
    if (level == 0 || dispatcher == nullptr)
        return;
    auto giveUp = std::make_shared<GiveUp>();
    giveUp->loopLevel = level;
    GiveUp *self = giveUp.get();
    // The connection ends with the give-up, so the slot never outlives it.
    giveUp->idle = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [self] {
        if (QThread::currentThread()->loopLevel() <= self->loopLevel) {
            self->ended = true;
            QObject::disconnect(self->idle);
        }
    });
    m_GiveUp = std::move(giveUp);
}

bool CVexCOM::GivenUp()
{
    if (!m_GiveUp || !OnUiThread())
        return false;
    // The action's loop waited for input, or ended without waiting once more (a nested loop quit).
    if (m_GiveUp->ended || QThread::currentThread()->loopLevel() < m_GiveUp->loopLevel) {
        m_GiveUp.reset();
        return false;
    }
    return true;
}

std::string CVexCOM::TimeoutText() const
{
    return SilenceText(GetConnection());
}

// ---- waiting policy ----------------------------------------------------------------------

void SetUiReplyWaiter(ReplyWaiter *waiter)
{
    g_uiWaiter.store(waiter);
}

WaitResult RunInSlices(const std::string &command, const std::function<bool()> &slice)
{
    ReplyWaiter *waiter = g_uiWaiter.load();
    if (waiter && OnUiThread()) {
        // Work has no bound of its own: only the user ends it early.
        const WaitResult result =
            waiter->Wait(command, [&](int) { return slice(); }, SteadyClock::time_point::max());
        return result == WaitResult::Cancelled ? WaitResult::Cancelled : WaitResult::Ready;
    }
    while (!slice()) {
    }
    return WaitResult::Ready;
}

BackgroundCommands::BackgroundCommands() : m_previous(t_background)
{
    t_background = true;
}

BackgroundCommands::~BackgroundCommands()
{
    t_background = m_previous;
}

std::chrono::milliseconds CVexCOM::CommandTimeout()
{
    return std::chrono::milliseconds(g_commandTimeoutMs.load());
}

void CVexCOM::SetCommandTimeout(std::chrono::milliseconds timeout)
{
    g_commandTimeoutMs.store(std::max<long long>(1, timeout.count()));
}

// ---- the client --------------------------------------------------------------------------

CVexCOM::CVexCOM(std::uintptr_t owner) : m_Owner(owner)
{
    m_Worker = Worker::Start(owner, std::string(), false, std::string());
}

CVexCOM::~CVexCOM()
{
    // Every other sender's wait is bounded, so this turn comes; a download that holds the turn
    // gives it up once its request is answered or stops moving on.
    {
        std::unique_lock<std::mutex> turn(m_TurnLock);
        ++m_ForegroundWaiting;
        m_TurnChanged.wait(turn, [this] { return !m_TurnTaken; });
        --m_ForegroundWaiting;
        m_TurnTaken = true;
    }
    std::shared_ptr<Worker> worker = CurrentWorker();
    bool stillServing;
    {
        std::lock_guard<std::mutex> guard(worker->lock);
        stillServing = worker->serving;
    }
    // A request posted without the turn (the connect flow) that is still being served has
    // nobody waiting for it: the worker is let go at once.
    if (stillServing) {
        worker->Abandon();
        return;
    }
    {
        std::lock_guard<std::mutex> guard(worker->lock);
        worker->quit = true;
        worker->replySignalled = false; // a reply nobody collected is not the answer to quitting
    }
    worker->Post("");
    std::string ignored;
    if (worker->Wait(static_cast<int>(CommandTimeout().count()), ignored))
        worker->thread.join();
    else
        worker->Abandon(); // a call that never returns must not hold up the window
}

std::shared_ptr<CVexCOM::Worker> CVexCOM::CurrentWorker()
{
    std::lock_guard<std::mutex> guard(m_WorkerLock);
    return m_Worker;
}

void CVexCOM::AbandonWorker(const std::string &errors)
{
    std::shared_ptr<Worker> old;
    {
        std::lock_guard<std::mutex> guard(m_WorkerLock);
        old = m_Worker;
    }
    std::string connection;
    {
        std::lock_guard<std::mutex> guard(old->lock);
        connection = old->connection;
    }
    std::shared_ptr<Worker> successor = Worker::Start(m_Owner, connection, true, errors);
    {
        std::lock_guard<std::mutex> guard(m_WorkerLock);
        m_Worker = successor;
    }
    old->Abandon();
}

bool CVexCOM::TakeTurn(bool background, SteadyClock::time_point deadline, const std::string &command,
                       WaitResult &result)
{
    bool counted = true;
    {
        std::lock_guard<std::mutex> turn(m_TurnLock);
        ++(background ? m_BackgroundWaiting : m_ForegroundWaiting);
    }
    const auto tryTake = [&](int ms) {
        std::unique_lock<std::mutex> turn(m_TurnLock);
        const auto free = [&] { return !m_TurnTaken && (!background || m_ForegroundWaiting == 0); };
        if (!m_TurnChanged.wait_for(turn, std::chrono::milliseconds(ms), free))
            return false;
        m_TurnTaken = true;
        m_TurnHolder = std::this_thread::get_id();
        --(background ? m_BackgroundWaiting : m_ForegroundWaiting);
        counted = false;
        return true;
    };
    result = Await(command, tryTake, deadline);
    if (result == WaitResult::TimedOut && tryTake(0))
        result = WaitResult::Ready;
    if (counted) {
        std::lock_guard<std::mutex> turn(m_TurnLock);
        --(background ? m_BackgroundWaiting : m_ForegroundWaiting);
    }
    // A background sender waiting behind this one may go now.
    m_TurnChanged.notify_all();
    return result == WaitResult::Ready;
}

void CVexCOM::GiveTurn()
{
    {
        std::lock_guard<std::mutex> turn(m_TurnLock);
        m_TurnTaken = false;
        m_TurnHolder = std::thread::id();
    }
    m_TurnChanged.notify_all();
}

std::string CVexCOM::SendCommand(const std::string &command)
{
    // This instrument went silent earlier in the action this command belongs to, and the user
    // has been told.
    if (GivenUp())
        return std::string();
    {
        std::lock_guard<std::mutex> turn(m_TurnLock);
        // A call made from inside this thread's own wait (its window's events run meanwhile)
        // cannot be served before the one it interrupts.
        if (m_TurnTaken && m_TurnHolder == std::this_thread::get_id())
            return std::string();
    }
    const bool background = t_background;
    const SteadyClock::time_point deadline = SteadyClock::now() + CommandTimeout();
    WaitResult result = WaitResult::Ready;
    if (!TakeTurn(background, deadline, command, result)) {
        // The sender before has not finished: its own bound will end it.
        if (result == WaitResult::Cancelled)
            return "CANCELED";
        if (!background) {
            // The give-up is noted before the box, whose events may end this client.
            m_SilenceTold = true;
            const std::string text = TimeoutText();
            NoteTimedOut();
            ShowInstrumentMessage(text);
        }
        return std::string();
    }
    std::shared_ptr<Worker> worker = CurrentWorker();
    worker->Post(command);
    std::string reply;
    bool yielded = false;
    if (background) {
        // A user's command waits for a polling command that is being answered, over this same
        // server instance, but never behind a stuck one: once a user's command has waited a
        // short bound for the turn, this exchange is abandoned and its reply forgotten.
        result = WaitResult::TimedOut;
        // When a user's command waits: the time this exchange gives way at (none: the end of
        // time, so that the deadline comes first).
        SteadyClock::time_point yieldBy = SteadyClock::time_point::max();
        for (;;) {
            const int slice = std::min(kYieldCheckMs, MsUntil(std::min(yieldBy, deadline)));
            if (worker->Wait(slice, reply)) {
                result = WaitResult::Ready;
                break;
            }
            const SteadyClock::time_point now = SteadyClock::now();
            if (!ForegroundWaiting())
                yieldBy = SteadyClock::time_point::max();
            else if (yieldBy == SteadyClock::time_point::max())
                yieldBy = now + std::chrono::milliseconds(kPollAnswerBoundMs);
            if (now >= yieldBy) {
                yielded = true;
                break;
            }
            if (now >= deadline)
                break;
        }
    } else {
        result = Await(command, [&](int ms) { return worker->Wait(ms, reply); }, deadline);
    }
    if (result == WaitResult::TimedOut && worker->Wait(0, reply)) {
        result = WaitResult::Ready;
        yielded = false;
    }
    if (result == WaitResult::Ready) {
        m_SilenceTold = false;
        GiveTurn();
        return reply;
    }
    const bool timedOut = result == WaitResult::TimedOut && !yielded;
    AbandonWorker(timedOut ? TimeoutText() : std::string());
    // Everything the time-out does to this client is done while this sender holds the turn:
    // once the turn is given, a destructor waiting for it may end the client, and the box's own
    // events may too. A user's command always says so; a poll only when the silence is news.
    const bool tell = timedOut && (!m_SilenceTold.exchange(true) || !background);
    const std::string text = tell ? TimeoutText() : std::string();
    if (timedOut)
        NoteTimedOut();
    GiveTurn();
    if (tell)
        ShowInstrumentMessage(text);
    if (yielded || timedOut)
        return std::string();
    return "CANCELED";
}

bool CVexCOM::ForegroundWaiting()
{
    std::lock_guard<std::mutex> turn(m_TurnLock);
    return m_ForegroundWaiting > 0;
}

CVexCOM::SenderTurn::~SenderTurn()
{
    if (m_client)
        m_client->GiveTurn();
}

CVexCOM::SenderTurn CVexCOM::ExclusiveSender(const std::string &command, WaitResult &result)
{
    result = WaitResult::Ready;
    if (GivenUp()) {
        result = WaitResult::TimedOut;
        return SenderTurn(nullptr);
    }
    {
        std::lock_guard<std::mutex> turn(m_TurnLock);
        // A request of this thread's own is under way: its turn cannot come before that ends.
        if (m_TurnTaken && m_TurnHolder == std::this_thread::get_id()) {
            result = WaitResult::TimedOut;
            return SenderTurn(nullptr);
        }
    }
    if (!TakeTurn(false, SteadyClock::now() + CommandTimeout(), command, result)) {
        if (result == WaitResult::TimedOut)
            NoteTimedOut();
        return SenderTurn(nullptr);
    }
    return SenderTurn(this);
}

WaitResult CVexCOM::CollectReply(const std::string &command, std::string &reply,
                                 const std::function<bool()> &moving,
                                 std::function<void(const std::string &)> late)
{
    std::shared_ptr<Worker> worker = CurrentWorker();
    WaitResult result;
    for (;;) {
        const SteadyClock::time_point deadline = SteadyClock::now() + CommandTimeout();
        result = Await(command, [&](int ms) { return worker->Wait(ms, reply); }, deadline);
        if (result == WaitResult::TimedOut && worker->Wait(0, reply))
            result = WaitResult::Ready;
        if (result != WaitResult::TimedOut || !moving || !moving())
            break;
    }
    if (result != WaitResult::Ready) {
        if (late)
            worker->HandOverLateReply(std::move(late));
        AbandonWorker(result == WaitResult::TimedOut ? TimeoutText() : std::string());
    }
    if (result == WaitResult::Ready)
        m_SilenceTold = false;
    // The collector tells the user that the instrument is lost; the polling pass then tells the
    // same silence no more.
    if (result == WaitResult::TimedOut) {
        m_SilenceTold = true;
        NoteTimedOut();
    }
    return result;
}

int CVexCOM::SendersWaiting()
{
    std::lock_guard<std::mutex> turn(m_TurnLock);
    return m_ForegroundWaiting + m_BackgroundWaiting;
}

bool CVexCOM::PostCommand(const std::string &command)
{
    CurrentWorker()->Post(command);
    return true;
}

bool CVexCOM::WaitReply(int timeoutMs, std::string &reply)
{
    return CurrentWorker()->Wait(timeoutMs, reply);
}

std::string CVexCOM::GetConnection() const
{
    std::lock_guard<std::mutex> guard(m_WorkerLock);
    std::lock_guard<std::mutex> state(m_Worker->lock);
    return m_Worker->connection;
}

void CVexCOM::SetConnection(const std::string &connection)
{
    std::lock_guard<std::mutex> guard(m_WorkerLock);
    std::lock_guard<std::mutex> state(m_Worker->lock);
    m_Worker->connection = connection;
}

std::string CVexCOM::GetErrors() const
{
    std::lock_guard<std::mutex> guard(m_WorkerLock);
    std::lock_guard<std::mutex> state(m_Worker->lock);
    return m_Worker->errors;
}

std::string CVexCOM::GetMessages() const
{
    std::lock_guard<std::mutex> guard(m_WorkerLock);
    std::lock_guard<std::mutex> state(m_Worker->lock);
    return m_Worker->messages;
}

} // namespace instrument
