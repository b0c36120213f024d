#pragma once

// The periodic-task scheduler: one worker thread runs passes over the registered events, fires
// each that is due and sleeps until the next is (at most 5 seconds, whole seconds).
//
// @code
//   EventChecker checker;                  // the system clock
//   checker.AddEvent(new ConnectionChecker); // the scheduler owns it now
//   checker.SetWords(document, treeView);
//   checker.StartThread();
//   ...
//   checker.StopAll();                     // on the UI thread, before the document closes
//   checker.RemoveAll();
// @endcode
//
// The lock is held for a whole pass, so Fire runs under it. Lock order: this lock, then an
// instrument's callers' lock (CVexCOM); never the reverse.
//
// @note StopAll wakes the worker from its sleep and, on the thread of the QCoreApplication,
//       keeps serving that thread's events while it waits, so a pass that waits for the
//       user-interface thread can finish.

#include "instrument/event.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace instrument {

class EventChecker {
public:
    /// Seconds since 1970.
    using Clock = std::function<int32_t()>;

    /// @param clock the time source (tests inject one); empty: the system clock
    explicit EventChecker(Clock clock = {});
    /// Joins the worker; releases no event (RemoveAll does).
    virtual ~EventChecker();
    EventChecker(const EventChecker &) = delete;
    EventChecker &operator=(const EventChecker &) = delete;

    /// Registers @p event (ownership passes) under its id, or under NextId() when it has none;
    /// an event registered under that id before is released first.
    int AddEvent(Event *event);
    /// Stops, closes and releases the event with @p id, if any.
    void RemoveEvent(int id);
    /// Stops the event with @p id, if any.
    void StopEvent(int id);
    /// The next free id (from 0).
    int NextId();
    /// The words handed to every Fire.
    void SetWords(void *first, void *second);

    /// One pass: fires the due events in id order; returns the seconds to sleep (0..5).
    int RunDueEvents();
    /// Starts the worker thread (once).
    void StartThread();
    /// Ends the worker's loop, waits for it, then stops and closes every event.
    void StopAll();
    /// StopAll when still running, then releases every event.
    void RemoveAll();

private:
    struct Releaser {
        void operator()(Event *event) const { event->Release(); }
    };

    void ThreadProc();

    Clock m_Clock;
    std::recursive_mutex m_Lock; ///< the map and every pass
    std::map<int, std::unique_ptr<Event, Releaser>> m_Events;
    int m_NextId = 0;
    void *m_FirstWord = nullptr;
    void *m_SecondWord = nullptr;

    std::mutex m_StateLock; ///< leaf lock of running, idle and the worker's sleep
    std::condition_variable m_StateChanged;
    bool m_Running = true;
    bool m_Idle = true;
    std::thread m_Worker;
};

} // namespace instrument
