#pragma once

// The modeless "Processing ..." window of long operations: a main text, a sub text (shown only
// while not empty), the item bar, a hidden entire bar kept up to date, an activity indicator
// and Cancel. Reached only through CProgressHandler.
//
// @code
//   window.ShowProgress("Connecting", 0.0f, 1.0f, true);
//   window.SetPos(0.5f);
//   window.ShowProgress("", -1, -1, true);   // the end: hides itself five ticks later
// @endcode
//
// A tick (Tick) comes every 100 ms from the window's own timer, or from the caller when the
// window was made without one (tests). Cancel only asks the stop question and shows the answer:
// the running operation is not interrupted. An operation that listens to the answer begins a
// run (BeginRun), holds it while it works and reads its Stop; the window marks only the runs
// still held. Without a run held (an operation that cannot be stopped, or one that has ended)
// Cancel, Escape and the close button ask nothing: a window counting down hides at once.
//
// An operation that runs the window's events while it holds the user-interface thread (a
// conversion, a wait for an instrument) brackets itself with BeginBlocking/EndBlocking: while
// one is under way the window shows application-modal, so input reaches nothing but its Cancel.
// The window alone sets its modality, and only while it is hidden: Qt keeps a window that showed
// modal in its list of modal windows until it hides as a modal window, so a change while it shows
// would leave every other window blocked for good.
//
// Input that the user gave while the operation held it and no window was up to take it (the
// half second before an instrument wait shows the window) is not lost to the modal window: the
// window takes it out of the queue before it shows modal and hands it back to its windows once
// it has hidden after the last blocking operation, so it is carried out after the operation.

#include "instrument/instrumenthost.h"

#include <QDialog>
#include <QEvent>
#include <QPointer>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;

namespace browser {

class CProgressWindow : public QDialog {
    Q_OBJECT
public:
    /// Both bars run from 0 to this.
    static constexpr int kRange = 1000;
    /// Period of the window's timer.
    static constexpr int kTickMs = 100;

    /// @param ownTimer  false: nothing ticks unless the caller calls Tick (tests)
    explicit CProgressWindow(bool ownTimer = true, QWidget *parent = nullptr);
    ~CProgressWindow() override;

    /// Main text := @p text; clears the indicator.
    void SetText(const std::string &text);
    /// Sub text := @p text (its control shows only while it is not empty); clears the indicator.
    void SetSubText(const std::string &text);
    /// Sets the item bar to @p fraction of its range and the entire bar to fraction x weight +
    /// offset; a stalled bar (same position for more than 100 updates) turns the indicator.
    void SetPos(float fraction);
    /// Starts an operation (non-empty @p text) or reports its end (empty @p text); a negative
    /// @p offset and @p weight leave the bars as they are.
    void ShowProgress(const std::string &text, float offset, float weight, bool showCancel);
    /// Starts the self-advancing bar: @p speed 0 stops it.
    void SetAutoSpeed(int speed);
    /// Steps the item bar by one; past the end it starts again from 0.
    void StepIt();
    /// One timer tick: the end countdown and the self-advancing bar.
    void Tick();

    /// One more blocking operation is under way (they nest): from now on the window shows
    /// modal. A window that shows modeless is hidden for that (the next Show shows it again).
    void BeginBlocking();
    /// One blocking operation has ended; after the last one the window turns modeless once it
    /// has hidden (at the latest half a second after the end was reported).
    void EndBlocking();
    /// Begins an operation that Cancel may stop: the caller holds the run while it works, reads
    /// its Stop and drops it when it ends. Cancel is offered again unless a run still under way
    /// was stopped.
    std::shared_ptr<instrument::ProgressRun> BeginRun();
    /// Whether an operation that Cancel may stop is under way (a run is still held).
    bool IsRunUnderWay() const;
    /// Shows or hides the window; its modality follows the blocking operations under way.
    void setVisible(bool visible) override;

    int ItemPos() const;
    int EntirePos() const;
    std::string MainText() const;
    std::string SubText() const;
    std::string Indicator() const;
    bool IsCancelEnabled() const;
    bool IsCancelShown() const;
    bool IsSubTextShown() const;

public slots:
    /// Cancel, Escape and the close button: while an operation that Cancel may stop is under way
    /// (a run is held), asks the stop question; "Stop" stops every run still under way, shows
    /// "Canceled!" and disables Cancel (when the runs ended while it was asked, it stops and says
    /// nothing). Without a run held it asks nothing: an operation that cannot be stopped goes
    /// on, and a window counting down to hiding hides at once.
    void reject() override;

private:
    /// The end of the countdown: the text cleared, the window hidden.
    void finishNow();
    void setItemBar(int pos);
    /// Makes the hidden window modal while a blocking operation is under way, else modeless.
    void applyModality();
    /// Before the window shows modal: takes the user's input still waiting in the queue, which
    /// the modal window would drop, to hand it back later.
    void takeHeldInput();
    /// Once the window has hidden after the last blocking operation: gives the input taken back
    /// to the windows it was meant for.
    void handBackHeldInput();
    bool eventFilter(QObject *watched, QEvent *event) override;

    QLabel *m_mainText = nullptr;
    QLabel *m_subText = nullptr;
    QLabel *m_indicator = nullptr;
    QProgressBar *m_itemBar = nullptr;
    QProgressBar *m_entireBar = nullptr;
    QPushButton *m_cancel = nullptr;

    bool m_stopQuestionOpen = false;
    bool m_shown = false;
    int m_lastItemPos = 0;
    int m_lastEntirePos = 0;
    bool m_finished = false;
    int m_finishTicks = 0;
    float m_weight = 0.0f;
    float m_offset = 0.0f;
    int m_autoTicks = 0;
    int m_autoScale = 0;
    int m_unchangedUpdates = 0;
    int m_blockers = 0;
    /// The window that was active when this one showed; it is activated again once this one has
    /// hidden (when nothing else took the activation meanwhile).
    QPointer<QWidget> m_returnTo;
    /// The runs begun, held by their operations; an expired one has ended.
    std::vector<std::weak_ptr<instrument::ProgressRun>> m_runs;
    /// While the waiting input is being taken.
    bool m_takingInput = false;
    /// The input taken, with the window each was meant for.
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> m_heldInput;
};

} // namespace browser
