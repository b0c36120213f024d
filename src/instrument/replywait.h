#pragma once

// The waiter of instrument commands sent on the user-interface thread: the window keeps
// repainting while the reply is awaited, and a wait that lasts shows the progress window with
// Cancel.
//
// @code
//   ProgressReplyWaiter waiter;         // the application's, installed for its whole run
//   SetUiReplyWaiter(&waiter);
//   ...
//   SetUiReplyWaiter(nullptr);
// @endcode
//
// Until the progress window shows, user input stays queued (only timers, repaints and posted
// work run) and is carried out after the command; the window is then modal, so the user can
// reach nothing but its Cancel. A client's call that comes during the wait is only queued: its
// work starts when the command has ended.

#include "instrument/vexcom.h"

#include <chrono>

namespace instrument {

class ProgressReplyWaiter : public ReplyWaiter {
public:
    /// @param showAfter how long a wait runs before the progress window shows
    explicit ProgressReplyWaiter(std::chrono::milliseconds showAfter = std::chrono::milliseconds(500));

    WaitResult Wait(const std::string &command, const std::function<bool(int)> &ready,
                    std::chrono::steady_clock::time_point deadline) override;

private:
    std::chrono::milliseconds m_showAfter;
};

} // namespace instrument
