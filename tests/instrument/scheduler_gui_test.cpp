// The scheduler's worker against the user-interface thread: a pass that waits for that thread
// while it stops the scheduler, and passes racing stops while both threads send commands to one
// instrument (run under ThreadSanitizer too).

#include "instrument/eventchecker.h"
#include "instrument/vexinstrument.h"
#include "platform/vexsrv/vexsrvworld.h"

#include <QApplication>
#include <QMetaObject>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

using namespace instrument;

using vexsrvtest::WorldScope;

namespace {

/// A poll as the document's checker makes one: a command to the instrument, then a read of the
/// views through the user-interface thread (a blocking queued call).
class PollingEvent : public Event {
public:
    PollingEvent(CVexInstrument *instrument, std::atomic<int> &fired, std::atomic<int> &uiCalls,
                 std::atomic<int32_t> *clock)
        : m_Instrument(instrument), m_Fired(fired), m_UiCalls(uiCalls), m_Clock(clock)
    {
        m_Interval = 1;
    }
    void Fire(void *, void *) override
    {
        ++m_Fired;
        if (m_Instrument)
            m_Instrument->Command("GetRunningStatus");
        QMetaObject::invokeMethod(
            qApp, [this] { ++m_UiCalls; }, Qt::BlockingQueuedConnection);
        // The firing takes the whole longest sleep of the clock: the next pass comes at once.
        if (m_Clock)
            *m_Clock += 5;
    }

private:
    CVexInstrument *m_Instrument;
    std::atomic<int> &m_Fired;
    std::atomic<int> &m_UiCalls;
    std::atomic<int32_t> *m_Clock;
};

TEST(SchedulerThreads, StopWhileAPassWaitsForTheUiThread)
{
    std::atomic<int> fired{0}, uiCalls{0};
    EventChecker checker;
    auto *event = new PollingEvent(nullptr, fired, uiCalls, nullptr);
    checker.AddEvent(event);
    checker.StartThread();
    // The first pass fires at once and then waits for this thread, which does not serve
    // events until StopAll.
    while (fired == 0)
        std::this_thread::yield();
    checker.StopAll();
    EXPECT_EQ(uiCalls, 1);
    EXPECT_FALSE(event->m_Active);
    checker.RemoveAll();
}

TEST(SchedulerThreads, PassesAndStopsRaceWithoutDeadlock)
{
    WorldScope world;
    CVexInstrument instrument("vex412.com1,{instrument=vex412-meter}");
    instrument.SetTag("survey");
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        std::atomic<int32_t> now{1000};
        std::atomic<int> fired{0}, uiCalls{0};
        EventChecker checker([&now] { return now.load(); });
        checker.AddEvent(new PollingEvent(&instrument, fired, uiCalls, &now));
        checker.StartThread();
        // Stop after a varying number of passes, sending from this thread meanwhile.
        while (fired < round % 4) {
            EXPECT_EQ(instrument.Command("getid"), "VEX412");
            QCoreApplication::processEvents();
        }
        checker.StopAll();
        checker.RemoveAll();
        EXPECT_GE(uiCalls, round % 4);
    }
    EXPECT_TRUE(instrument.HasTag("survey"));
}

} // namespace
