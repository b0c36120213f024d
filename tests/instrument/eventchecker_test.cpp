// The scheduler's passes with an injected clock, and its lock against a pass under way.

#include "instrument/eventchecker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using namespace instrument;

namespace {

/// The test's clock: seconds that move only when the test says so.
struct ManualClock {
    std::atomic<int32_t> now{1000000};
    EventChecker::Clock clock()
    {
        return [this] { return now.load(); };
    }
};

/// Counts its firings; a firing may advance the clock (a long task) or run a hook.
class CountingEvent : public Event {
public:
    CountingEvent(int interval, std::vector<std::string> *fired = nullptr, ManualClock *clock = nullptr,
                  int takes = 0)
        : m_Fired(fired), m_Clock(clock), m_Takes(takes)
    {
        m_Interval = interval;
    }
    void Fire(void *first, void *) override
    {
        ++m_Count;
        m_First = first;
        if (m_Fired)
            m_Fired->push_back(m_Name);
        if (m_Clock)
            m_Clock->now += m_Takes;
        if (m_Hook)
            m_Hook();
    }
    void Release() override
    {
        if (m_Released)
            ++*m_Released;
        Event::Release();
    }
    int m_Count = 0;
    void *m_First = nullptr;
    int *m_Released = nullptr;
    std::function<void()> m_Hook;

private:
    std::vector<std::string> *m_Fired;
    ManualClock *m_Clock;
    int m_Takes;
};

TEST(EventCheckerPasses, IdleSchedulerWaitsFiveSeconds)
{
    ManualClock clock;
    EventChecker checker(clock.clock());
    EXPECT_EQ(checker.RunDueEvents(), 5);
    auto *never = new CountingEvent(0);
    checker.AddEvent(never);
    EXPECT_EQ(checker.RunDueEvents(), 5);
    EXPECT_EQ(never->m_Count, 0);
    checker.StopAll(); // never started: returns at once
    checker.RemoveAll();
}

TEST(EventCheckerPasses, FifteenSecondEventOnFiveSecondPasses)
{
    ManualClock clock;
    EventChecker checker(clock.clock());
    int word = 0;
    checker.SetWords(&word, nullptr);
    auto *event = new CountingEvent(15);
    EXPECT_EQ(checker.AddEvent(event), 0);
    // Time offset of each pass -> firings so far and the pass's sleep.
    const struct {
        int at, count, sleep;
    } passes[] = {{0, 1, 5}, {5, 1, 5}, {10, 1, 5}, {15, 2, 5}, {20, 2, 5}, {29, 2, 1}, {30, 3, 5}};
    const int32_t start = clock.now;
    for (const auto &p : passes) {
        SCOPED_TRACE(p.at);
        clock.now = start + p.at;
        EXPECT_EQ(checker.RunDueEvents(), p.sleep);
        EXPECT_EQ(event->m_Count, p.count);
    }
    EXPECT_TRUE(event->m_Active);
    EXPECT_EQ(event->m_First, &word);
    checker.RemoveAll();
}

TEST(EventCheckerPasses, LongFiringStartAndStopTimes)
{
    ManualClock clock;
    EventChecker checker(clock.clock());
    // A firing that takes 20 s of a 15 s interval: sleep 0, and the next pass fires at once.
    auto *slow = new CountingEvent(15, nullptr, &clock, 20);
    checker.AddEvent(slow);
    EXPECT_EQ(checker.RunDueEvents(), 0);
    EXPECT_EQ(checker.RunDueEvents(), 0);
    EXPECT_EQ(slow->m_Count, 2);
    checker.RemoveEvent(slow->m_Id);

    // Start 3 s ahead: no firing, sleep 3; fires once the start has passed.
    auto *later = new CountingEvent(15);
    later->m_StartTime = clock.now + 3;
    checker.AddEvent(later);
    EXPECT_EQ(checker.RunDueEvents(), 3);
    EXPECT_EQ(later->m_Count, 0);
    clock.now += 4;
    checker.RunDueEvents();
    EXPECT_EQ(later->m_Count, 1);

    // Stop time passed: stopped, still registered, never fired again.
    later->m_StopTime = clock.now - 1;
    clock.now += 30;
    EXPECT_EQ(checker.RunDueEvents(), 5);
    EXPECT_EQ(later->m_Count, 1);
    EXPECT_FALSE(later->m_Active);
    checker.RemoveAll();
}

TEST(EventCheckerPasses, TakenIdReleasesTheEventBefore)
{
    ManualClock clock;
    EventChecker checker(clock.clock());
    int released = 0;
    auto *first = new CountingEvent(15);
    first->m_Released = &released;
    first->m_Id = 7;
    auto *second = new CountingEvent(15);
    second->m_Released = &released;
    second->m_Id = 7;
    EXPECT_NE(first->m_Name, second->m_Name);
    EXPECT_EQ(checker.AddEvent(first), 7);
    EXPECT_EQ(checker.AddEvent(second), 7);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(checker.NextId(), 0);
    checker.RemoveAll();
    EXPECT_EQ(released, 2);
}

TEST(EventCheckerPasses, EventAddedDuringAPassFiresInTheNext)
{
    ManualClock clock;
    EventChecker checker(clock.clock());
    std::vector<std::string> fired;
    std::atomic<bool> inPass{false}, letGo{false};
    auto *blocking = new CountingEvent(15, &fired);
    blocking->m_Hook = [&] {
        inPass = true;
        while (!letGo)
            std::this_thread::yield();
    };
    checker.AddEvent(blocking);
    std::thread pass([&] { checker.RunDueEvents(); });
    while (!inPass)
        std::this_thread::yield();
    // Another thread adds while the pass holds the lock: it waits for the pass to end.
    auto *added = new CountingEvent(15, &fired);
    std::atomic<bool> addedDone{false};
    std::thread adder([&] {
        checker.AddEvent(added);
        addedDone = true;
    });
    EXPECT_FALSE(addedDone);
    letGo = true;
    pass.join();
    adder.join();
    EXPECT_EQ(fired, std::vector<std::string>{blocking->m_Name});
    // From inside a firing (the same thread holds the lock): registered, fired next pass.
    auto *nested = new CountingEvent(15, &fired);
    blocking->m_Hook = [&] { checker.AddEvent(nested); };
    clock.now += 15;
    checker.RunDueEvents();
    EXPECT_EQ(fired, (std::vector<std::string>{blocking->m_Name, blocking->m_Name, added->m_Name}));
    checker.RunDueEvents();
    EXPECT_EQ(fired.back(), nested->m_Name);
    checker.RemoveAll();
}

} // namespace
