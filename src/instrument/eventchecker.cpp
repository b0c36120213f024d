/*
 * Runs periodic events in passes on a worker thread that sleeps between passes for the seconds the
 * last pass returned. The recursive m_Lock covers the event map, the id counter and the two words;
 * m_StateLock covers m_Running and m_Idle, and the worker does not hold it during a pass. Nothing
 * sets m_Running back to true, so a stopped checker cannot be started again.
 */
#include "instrument/eventchecker.h"

#include "common/usercommand.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <optional>
#include <vector>

namespace instrument {

namespace {

constexpr int kLongestSleep = 5;

int32_t SystemSeconds()
{
    return static_cast<int32_t>(std::time(nullptr));
}

} // namespace

EventChecker::EventChecker(Clock clock) : m_Clock(clock ? std::move(clock) : Clock(SystemSeconds)) {}

EventChecker::~EventChecker()
{
    {
        std::lock_guard<std::mutex> lock(m_StateLock);
        m_Running = false;
    }
    // Cuts the worker's sleep short, so the join waits at most for a pass under way.
    m_StateChanged.notify_all();
    if (m_Worker.joinable())
        m_Worker.join();
}

int EventChecker::AddEvent(Event *event)
{
    if (event->m_Id == -1)
        event->m_Id = NextId();
    const int id = event->m_Id;
    RemoveEvent(id);
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_Events[id].reset(event);
    return id;
}

void EventChecker::RemoveEvent(int id)
{
    StopEvent(id);
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    auto it = m_Events.find(id);
    if (it == m_Events.end())
        return;
    // Close runs while the map still owns the event; the erase then calls Release through the
    // map's deleter.
    it->second->Close();
    m_Events.erase(it);
}

void EventChecker::StopEvent(int id)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    auto it = m_Events.find(id);
    if (it != m_Events.end())
        it->second->Stop();
}

int EventChecker::NextId()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    return m_NextId++;
}

void EventChecker::SetWords(void *first, void *second)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_FirstWord = first;
    m_SecondWord = second;
}

int EventChecker::RunDueEvents()
{
    int wait = kLongestSleep;
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // Ids taken before the pass: an event a Fire adds waits for the next pass, one it removes
    // is skipped.
    std::vector<int> ids;
    for (const auto &entry : m_Events)
        ids.push_back(entry.first);
    for (int id : ids) {
        auto it = m_Events.find(id);
        if (it == m_Events.end())
            continue;
        Event &event = *it->second;
        const int32_t now = m_Clock();
        if (event.m_Interval <= 0)
            continue;
        // The comparison is strict: with a stop time of 300 the event can still fire at 300, but
        // not at 301.
        if (event.m_StopTime > 0 && event.m_StopTime < now) {
            if (event.m_Active)
                event.Stop();
            continue;
        }
        // An event that never ran is due at once. Last run 100 with interval 10 leaves 6 at 104
        // and 0 at 115; missed runs are not made up.
        int32_t remaining = event.m_LastRun == -1 ? 0 : std::max(0, event.m_LastRun + event.m_Interval - now);
        int32_t candidate;
        if (event.m_StartTime > 0 && event.m_StartTime >= now) {
            if (event.m_StartTime > now)
                remaining = event.m_StartTime - now;
            candidate = remaining;
        } else if (remaining > 0) {
            candidate = remaining;
        } else {
            if (!event.m_Active)
                event.Start();
            // Set before Fire, so the interval counts from the start of the run, not its end.
            event.m_LastRun = now;
            event.Fire(m_FirstWord, m_SecondWord);
            const int32_t elapsed = m_Clock() - now;
            // Time spent in Fire also shortens the waits found earlier in the pass: 4 seconds left
            // before a 3-second Fire become 1.
            wait -= elapsed;
            candidate = std::max(1, event.m_Interval - elapsed);
        }
        wait = std::min<int32_t>(wait, candidate);
    }
    return std::max(0, wait);
}

void EventChecker::StartThread()
{
    std::lock_guard<std::mutex> lock(m_StateLock);
    if (m_Worker.joinable() || !m_Running)
        return;
    // Cleared before the thread exists, so a StopAll that follows at once waits for the worker.
    m_Idle = false;
    m_Worker = std::thread(&EventChecker::ThreadProc, this);
}

void EventChecker::ThreadProc()
{
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_StateLock);
            if (!m_Running)
                break;
        }
        const int seconds = RunDueEvents();
        std::unique_lock<std::mutex> lock(m_StateLock);
        // Only a stop ends this sleep early; an event added meanwhile waits for the next pass.
        m_StateChanged.wait_for(lock, std::chrono::seconds(seconds), [this] { return !m_Running; });
    }
    {
        std::lock_guard<std::mutex> lock(m_StateLock);
        m_Idle = true;
    }
    m_StateChanged.notify_all();
}

void EventChecker::StopAll()
{
    {
        std::lock_guard<std::mutex> lock(m_StateLock);
        m_Running = false;
    }
    m_StateChanged.notify_all();
    // A pass may be waiting for this thread (a poll reads the views through it): keep its
    // events served while the worker finishes.
    QCoreApplication *app = QCoreApplication::instance();
    const bool servesEvents = app && app->thread() == QThread::currentThread();
    // A client's call that comes meanwhile waits until the stop has ended.
    std::optional<common::UserCommandUnderWay> underWay;
    if (servesEvents)
        underWay.emplace();
    std::unique_lock<std::mutex> lock(m_StateLock);
    while (!m_Idle) {
        if (servesEvents) {
            // The worker needs this lock to report itself idle, so it is free while events are
            // served.
            lock.unlock();
            QCoreApplication::processEvents();
            lock.lock();
        }
        // Served events do not signal the condition, hence the short 5 ms slices between rounds.
        m_StateChanged.wait_for(lock, std::chrono::milliseconds(servesEvents ? 5 : 1000),
                                [this] { return m_Idle; });
    }
    lock.unlock();
    if (m_Worker.joinable())
        m_Worker.join();
    // Taken only after the join: a pass holds this lock throughout, so holding it while waiting
    // would block the worker.
    std::lock_guard<std::recursive_mutex> events(m_Lock);
    for (auto &entry : m_Events) {
        entry.second->Stop();
        entry.second->Close();
    }
}

void EventChecker::RemoveAll()
{
    // Copied out because StopAll locks the non-recursive m_StateLock itself.
    bool running;
    {
        std::lock_guard<std::mutex> lock(m_StateLock);
        running = m_Running;
    }
    if (running)
        StopAll();
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_Events.clear();
}

} // namespace instrument
