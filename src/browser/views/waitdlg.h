#pragma once

// The busy window of a conversion that the program shows: "Processing..." with a line of text
// and a progress bar. It disables its owner window while it is up and gives it back (enabled
// again when this window disabled it, raised and activated) when it goes, also when an exception
// leaves the conversion. The conversion core makes no window: it asks the process-wide busy
// display (platform/ui), and the application installs a BusyWindowDisplay, which answers with
// this window.
//
// @code
//   ui::setBusyDisplay(std::make_unique<BusyWindowDisplay>());     // the application, once
//   auto busy = ui::busyDisplay().begin({"Converting files ..."});  // shown at once
//   busy->setMessage("Writing sheet 2");
//   ...                                                             // closed when busy goes
// @endcode
//
// Without a QApplication (tests, command-line tools), and while nobody sees the program (a
// hidden automation server), the window is not created and every call does nothing. There is no
// cancel button.
//
// A command that shows its own busy indication for the whole of its work (the browser's Convert
// with "Processing ...", "File N of M" and Cancel) holds a ui::ScopedBusyDisplay that shows
// nothing while it runs, so no second window covers the command's own or takes its input away.

#include "platform/ui/ui.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>

class QDialog;
class QLabel;
class QProgressBar;
class QTimer;

namespace browser {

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

/// The wait window as a conversion's busy indication.
class CProgressWnd : public CWaitDlg, public ui::BusyIndication {
public:
    /// Shows the wait window at once.
    ///
    /// @param request  the caption (empty keeps "Processing...") and, when not 0, the seconds
    ///                 the running bar takes to fill before it restarts
    /// @param owner    the window to disable (nullptr: the application's active main window)
    explicit CProgressWnd(const ui::BusyRequest &request, QWidget *owner = nullptr);
    ~CProgressWnd() override;

    void setMessage(const std::string &text) override { SetMessage(text); }
    void setPosition(int position) override;
};

/// The busy display the application installs: each indication a CProgressWnd over the active
/// window (none without a QApplication or while nobody sees the program).
class BusyWindowDisplay : public ui::BusyDisplay {
public:
    std::unique_ptr<ui::BusyIndication> begin(const ui::BusyRequest &request) override;
};

} // namespace browser
