#pragma once

// The busy window a conversion shows while it runs: "Processing..." with a line of text and a
// progress bar. It disables its owner window while it is up and gives it back (enabled again
// when this window disabled it, raised and activated) when it goes, also when an exception
// leaves the conversion.
//
// @code
//   CProgressWnd progress(IDS_CONVERTING_FILES, 0);   // shown at once
//   progress.SetMessage("Writing sheet 2");
//   ...                                               // closed when progress goes
// @endcode
//
// Without a QApplication (tests, command-line tools) the window is not created and every call
// does nothing, so the conversion core runs headless. There is no cancel button.
//
// A command that shows its own busy indication for the whole of its work (the browser's Convert
// with "Processing ...", "File N of M" and Cancel) holds a CommandBusyScope while it runs: the
// busy windows of the conversions inside it then show nothing, so no second window covers the
// command's own or takes its input away.

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>

class QDialog;
class QLabel;
class QProgressBar;
class QTimer;

class CWaitDlg {
public:
    /// Shows the wait window over @p owner (nullptr: the application's active main window).
    ///
    /// @param steps  the bar's range is 0 .. steps x 10
    explicit CWaitDlg(QWidget *owner = nullptr, int steps = 10);
    /// Closes the window and gives the owner back its state.
    virtual ~CWaitDlg();
    CWaitDlg(const CWaitDlg &) = delete;
    CWaitDlg &operator=(const CWaitDlg &) = delete;

    /// Replaces the line of text above the bar.
    void SetMessage(const std::string &text);
    /// Advances the bar one step; past its end it starts again from the left.
    void StepIt();

    /// The window; nullptr when running without a QApplication.
    QDialog *window() const { return m_dialog.get(); }
    /// The bar; nullptr when running without a QApplication.
    QProgressBar *progressBar() const { return m_progress; }
    /// True while the running bar's timer is active.
    bool isRunning() const;

protected:
    /// Sets the window's caption.
    void setCaption(const std::string &caption);
    /// Starts the running bar: range 0 .. seconds x 10, one step every 100 ms.
    void startRunning(int seconds);

private:
    void close();

    std::unique_ptr<QDialog> m_dialog;
    QLabel *m_message = nullptr;
    QProgressBar *m_progress = nullptr;
    QTimer *m_timer = nullptr;
    int m_steps = 10;
    QPointer<QWidget> m_owner;
    bool m_ownerDisabled = false;
};

class CProgressWnd : public CWaitDlg {
public:
    /// Shows the wait window at once.
    ///
    /// @param titleId  string id of the caption; a missing or empty string keeps "Processing..."
    /// @param seconds  when not 0, the bar runs and fills in that many seconds, then restarts
    /// @param owner    the window to disable (nullptr: the application's active main window)
    CProgressWnd(unsigned titleId, int seconds, QWidget *owner = nullptr);
    ~CProgressWnd() override;
};

namespace common {

/// While one lives, the command that made it shows its one busy indication itself: a wait
/// window made meanwhile (CWaitDlg, CProgressWnd) shows nothing and disables nothing. Scopes
/// nest; the command holds its scope from its start to its end.
class CommandBusyScope {
public:
    CommandBusyScope();
    ~CommandBusyScope();
    CommandBusyScope(const CommandBusyScope &) = delete;
    CommandBusyScope &operator=(const CommandBusyScope &) = delete;

    /// Whether a command's own busy indication is showing (a scope lives).
    static bool IsHeld();
};

} // namespace common
