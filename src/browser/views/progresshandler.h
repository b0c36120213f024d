#pragma once

// The application's one door to the "Processing ..." window of long operations (connecting an
// instrument, downloading its files). The window is made on first use, kept hidden between
// operations and deleted by Close.
//
// @code
//   CProgressHandler &progress = *app.m_pProgressHandler;
//   progress.Show("Connecting vex575", 0.0f, 1.0f, true);
//   progress.SetAutoSpeed(10);         // no real progress known: the bar advances by itself
//   ...
//   progress.Show("", -1, -1, true);   // the end: the window hides half a second later
// @endcode

#include <memory>
#include <string>

namespace browser {

class CProgressWindow;

/// Where the window's 100 ms ticks come from.
enum class ProgressTicks {
    Timer, ///< the window's own timer
    Manual ///< only calls of CProgressWindow::Tick (tests)
};

class CProgressHandler {
public:
    CProgressHandler();
    explicit CProgressHandler(ProgressTicks ticks);
    virtual ~CProgressHandler();
    CProgressHandler(const CProgressHandler &) = delete;
    CProgressHandler &operator=(const CProgressHandler &) = delete;

    /// Makes the (hidden) window when there is none; a non-zero @p titleId names its caption.
    void EnsureWindow(unsigned titleId);
    /// Shows the window, passes the values on and steps the item bar once; an empty @p text
    /// reports the end of the operation. @return 0
    int Show(const std::string &text, float offset, float weight, bool showCancel);
    /// Shows the window with @p text under the main text. @return 0
    int SetSubText(const std::string &text);
    /// Shows the window and lets its bar advance by itself (@p speed 0 stops it). @return 0
    int SetAutoSpeed(int speed);
    /// Steps the item bar once (nothing without a window). @return 0
    int StepIt();
    /// Destroys the window when there is one.
    void Close();

    /// The window, or nullptr before first use.
    CProgressWindow *Window() const { return m_window.get(); }

private:
    ProgressTicks m_ticks;
    std::unique_ptr<CProgressWindow> m_window;
    int m_autoSpeed = 0;
    float m_offset = 0.0f;
    float m_weight = 0.0f;
    bool m_showCancel = true;
    std::string m_text;
    std::string m_subText;
};

} // namespace browser
