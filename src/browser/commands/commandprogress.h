#pragma once

// The feedback of a browser command that works through many files (conversions): the wait
// cursor, the progress window with the current file's name and a Cancel that stops the command
// between two files, and the window's events run between files so it keeps repainting.
//
// @code
//   CommandProgress progress(files.size());
//   for (size_t i = 0; i < files.size(); ++i) {
//       if (!progress.Next(i, "Converting " + name(files[i])))
//           break;                                   // the user chose Stop
//       Convert(files[i]);
//   }
// @endcode
//
// Until the window shows, input to the program waits, and is carried out after the command; the
// window is then modal, so the user can reach nothing but its Cancel. Without a progress window
// (a headless program) only the wait cursor remains.
//
// The command's Stop is its own: the object begins a run of the progress window when it is made
// and drops it when it goes, so a Stop chosen in one command never reaches the next, and a Stop
// answered on an instrument wait never reaches a command. The window is the command's one busy
// indication: while it shows, the command holds the busy display quiet, so the conversions inside
// show no busy window of their own.

#include "common/appservices.h"
#include "common/usercommand.h"
#include "platform/ui/ui.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace instrument {
class InstrumentProgress;
class ProgressRun;
} // namespace instrument

namespace browser {

class CommandProgress {
public:
    /// @param count how many files the command works through
    explicit CommandProgress(size_t count);
    /// Reports the end; the window hides itself half a second later.
    ~CommandProgress();
    CommandProgress(const CommandProgress &) = delete;
    CommandProgress &operator=(const CommandProgress &) = delete;

    /// Lets the window's events run, then shows file @p index (from 0) with @p text.
    ///
    /// @return false when the user has stopped the command (nothing more is shown)
    bool Next(size_t index, const std::string &text);
    /// Whether the user has stopped the command.
    bool Cancelled() const { return m_cancelled; }

private:
    void KeepAlive();

    /// The command serves events between its files: a client's call that arrives meanwhile
    /// waits until the command has ended.
    common::UserCommandUnderWay m_underWay;
    common::WaitCursor m_wait;
    instrument::InstrumentProgress *m_progress;
    /// This command's run of the progress window: its Stop, held from start to end.
    std::shared_ptr<instrument::ProgressRun> m_run;
    /// Held while the progress window is the command's busy indication: a busy display that
    /// shows nothing.
    std::optional<ui::ScopedBusyDisplay> m_busy;
    size_t m_count;
    bool m_cancelled = false;
    /// Whether the progress window has shown: until then input waits.
    bool m_windowShown = false;
};

} // namespace browser
