#include "instrument/replywait.h"

#include "instrument/instrumenthost.h"

#include "common/usercommand.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>

namespace instrument {

namespace {

/// How long one look at the reply waits before the window's events run again.
constexpr int kSliceMs = 10;

/// The first word of @p command, which the window names (the rest may be long or private).
std::string CommandWord(const std::string &command)
{
    return command.substr(0, command.find(' '));
}

} // namespace

ProgressReplyWaiter::ProgressReplyWaiter(std::chrono::milliseconds showAfter) : m_showAfter(showAfter) {}

WaitResult ProgressReplyWaiter::Wait(const std::string &command, const std::function<bool(int)> &ready,
                                     std::chrono::steady_clock::time_point deadline)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    // Events are served while the command waits: a client's call that comes meanwhile is only
    // queued, and its work starts when the command has ended.
    const common::UserCommandUnderWay underWay;
    InstrumentProgress *progress = nullptr;
    // The user's Stop for this wait alone: dropped when the wait ends.
    std::shared_ptr<ProgressRun> run;
    bool shown = false;
    WaitResult result = WaitResult::TimedOut;
    for (;;) {
        // A Stop chosen while the window's events ran counts even when the reply came meanwhile:
        // the user was told "Canceled!", so nothing of this wait goes on.
        if (run && run->IsStopped()) {
            result = WaitResult::Cancelled;
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (ready(static_cast<int>(std::clamp<long long>(left, 0, kSliceMs)))) {
            result = WaitResult::Ready;
            break;
        }
        if (Clock::now() >= deadline)
            break;
        if (!shown && Clock::now() - start >= m_showAfter) {
            shown = true;
            progress = CurrentInstrumentHost().Progress();
            if (progress) {
                progress->SetBlocking(true);
                run = progress->BeginRun();
                progress->Show("Waiting for the instrument (" + CommandWord(command) + ")", 0.0f, 1.0f, true);
                progress->SetSubText("");
                progress->SetAutoSpeed(3);
            }
        }
        // Input waits until the window is up; then the window's modality keeps it to Cancel.
        QCoreApplication::processEvents(progress ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    }
    run.reset();
    if (progress) {
        progress->SetAutoSpeed(0);
        progress->Show("", 0.0f, 0.0f, true);
        progress->SetBlocking(false);
    }
    return result;
}

} // namespace instrument
