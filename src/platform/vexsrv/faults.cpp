/*
 * Keeps a fault plan and a command log for each instrument id in one registry, guarded by one
 * mutex. Tests or other callers set plans and read logs while ApplyFaults, run for a command, logs
 * it, waits if told to and picks the outcome. ReleaseHeldReplies and ClearFaults end such waits
 * from another thread.
 */
#include "platform/vexsrv/faults_p.h"

#include "platform/vexsrv/manifest_p.h"
#include "platform/vexsrv/vexsrv.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

namespace vexsrv {

namespace {

struct InstrumentFaults {
    FaultPlan plan;
    std::vector<std::string> log;
    unsigned releases = 0; ///< grows at each ReleaseHeldReplies, ends the waits under way
};

struct FaultRegistry {
    std::mutex lock;
    // Shared by the waits of all instruments, hence notify_all; each waiter checks its own
    // instrument's counter.
    std::condition_variable released;
    std::map<std::string, InstrumentFaults> byId;
};

FaultRegistry &Registry()
{
    static FaultRegistry registry;
    return registry;
}

bool Matches(const FaultPlan &plan, const std::string &word)
{
    // Only the plan's side is lowered here, so the word must arrive in lower case.
    return plan.command.empty() || LowerAscii(plan.command) == word;
}

} // namespace

void SetFaults(const std::string &id, const FaultPlan &plan)
{
    FaultRegistry &r = Registry();
    std::lock_guard<std::mutex> lock(r.lock);
    // Replaces the plan alone: the log stays, and a wait under way goes on.
    r.byId[id].plan = plan;
}

void ReleaseHeldReplies(const std::string &id)
{
    FaultRegistry &r = Registry();
    {
        std::lock_guard<std::mutex> lock(r.lock);
        InstrumentFaults &faults = r.byId[id];
        faults.plan.hold = false;
        faults.plan.delayMs = 0;
        ++faults.releases;
    }
    r.released.notify_all();
}

void ClearFaults()
{
    FaultRegistry &r = Registry();
    {
        std::lock_guard<std::mutex> lock(r.lock);
        // Entries are reset in place, never erased, because a waiting ApplyFaults still holds a
        // reference to its entry.
        for (auto &[id, faults] : r.byId) {
            faults.plan = FaultPlan{};
            faults.log.clear();
            ++faults.releases;
        }
    }
    r.released.notify_all();
}

std::vector<std::string> CommandLog(const std::string &id)
{
    FaultRegistry &r = Registry();
    std::lock_guard<std::mutex> lock(r.lock);
    auto it = r.byId.find(id);
    return it == r.byId.end() ? std::vector<std::string>{} : it->second.log;
}

void LogFailedCall(const std::string &id, const std::string &commandLine)
{
    FaultRegistry &r = Registry();
    std::lock_guard<std::mutex> lock(r.lock);
    r.byId[id].log.push_back(commandLine);
}

bool HostileNamesWanted(const std::string &id)
{
    FaultRegistry &r = Registry();
    std::lock_guard<std::mutex> lock(r.lock);
    auto it = r.byId.find(id);
    return it != r.byId.end() && it->second.plan.hostileNames;
}

long long CopyBreakBytes(const std::string &id)
{
    FaultRegistry &r = Registry();
    std::lock_guard<std::mutex> lock(r.lock);
    auto it = r.byId.find(id);
    return it == r.byId.end() ? -1 : it->second.plan.breakCopyAfterBytes;
}

bool CopyBreaksAsDiskFull(const std::string &id)
{
    FaultRegistry &r = Registry();
    std::lock_guard<std::mutex> lock(r.lock);
    auto it = r.byId.find(id);
    return it != r.byId.end() && it->second.plan.breakAsDiskFull;
}

FaultOutcome ApplyFaults(const std::string &id, const std::string &commandLine, const std::string &word,
                         std::string &answer)
{
    FaultRegistry &r = Registry();
    std::unique_lock<std::mutex> lock(r.lock);
    InstrumentFaults &faults = r.byId[id];
    faults.log.push_back(commandLine);
    if (!Matches(faults.plan, word))
        return FaultOutcome::Proceed;

    // Comparing with this snapshot, say 3 against 4 after a release, ends the wait even if a new
    // holding plan is set before the thread wakes.
    const unsigned releases = faults.releases;
    const auto releasedNow = [&] { return faults.releases != releases; };
    if (faults.plan.hold)
        r.released.wait(lock, releasedNow);
    else if (faults.plan.delayMs > 0)
        r.released.wait_for(lock, std::chrono::milliseconds(faults.plan.delayMs), releasedNow);

    // The wait gives up the mutex, so these are the plan's values after it, including changes made
    // meanwhile.
    FaultPlan &plan = faults.plan;
    // A dropAfter of 2 lets two matching calls past this check (2, 1, 0); the third drops and sets
    // -1, so the drop happens once.
    if (plan.dropAfter == 0) {
        plan.dropAfter = -1;
        return FaultOutcome::Drop;
    }
    if (plan.dropAfter > 0)
        --plan.dropAfter;
    // Calls that fail here have already counted towards the drop above.
    if (plan.failCount > 0) {
        --plan.failCount;
        return FaultOutcome::Fail;
    }
    if (!plan.answer.empty() || plan.answerEmpty) {
        answer = plan.answer;
        return FaultOutcome::Answer;
    }
    return FaultOutcome::Proceed;
}

} // namespace vexsrv
