#pragma once

// A periodic task of the scheduler (EventChecker): interval, start and stop time in whole
// seconds since 1970; Fire is the task's body.
//
// @code
//   class ConnectionChecker : public instrument::Event {
//   public:
//       void Fire(void *first, void *second) override;   // the scheduler's two words
//   };
//   auto *task = new ConnectionChecker;
//   task->m_Interval = 2;                                 // every two seconds
//   checker.AddEvent(task);                               // the scheduler owns it now
// @endcode

#include <cstdint>
#include <string>

namespace instrument {

class Event {
public:
    /// Named by a process-wide counter: "1", "2", ...
    Event();
    virtual ~Event() = default;
    Event(const Event &other) = default;
    /// Copies last run, start, stop, interval, id, active and name.
    Event &operator=(const Event &other) = default;
    /// Events are equal when their ids are.
    bool operator==(const Event &other) const { return m_Id == other.m_Id; }

    /// The task's body; @p first and @p second are the scheduler's two words.
    virtual void Fire(void *first, void *second);
    /// Calls Stop.
    virtual void Close();
    virtual void Start() { m_Active = true; }
    virtual void Stop() { m_Active = false; }
    /// Deletes the event.
    virtual void Release();

    int32_t m_LastRun = -1;   ///< when it last fired; -1 never
    int32_t m_StartTime = -1; ///< not before this (counts when above 0)
    int32_t m_StopTime = -1;  ///< stopped after this (counts when above 0)
    int32_t m_Interval = -1;  ///< seconds; 0 or less never fires
    int32_t m_Id = -1;        ///< key in the scheduler; -1 unassigned
    bool m_Active = false;
    std::string m_Name;
};

} // namespace instrument
