/*
 * Drives the progress window against real Qt windows, which need a QApplication to exist first.
 * The window's life is tied to the CProgressWnd object: construction shows it and disables the
 * owner, destruction closes it and restores the owner, also when an exception unwinds the stack. A
 * busy scope around it suppresses the window, and its methods must then still be callable. The
 * last tests cover the caption and the bar, which moves by itself only if seconds were given.
 */
#include "common/stringtable.h"
#include "common/waitdlg.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QProgressBar>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Timers fire only while events are processed, so a test that just slept would never see the bar
// move. The loop is needed because processEvents can return early when nothing is pending.
void pumpEvents(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST(WaitDlg, ShowsWhileAliveAndGivesTheOwnerBack)
{
    QMainWindow owner;
    owner.show();
    {
        CProgressWnd progress(IDS_CONVERTING_FILES, 0, &owner);
        ASSERT_NE(progress.window(), nullptr);
        EXPECT_TRUE(progress.window()->isVisible());
        EXPECT_EQ(progress.window()->windowTitle(), "Converting files ...");
        EXPECT_TRUE(progress.window()->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_FALSE(owner.isEnabled());
        progress.SetMessage("Writing sheet 2");
    }
    EXPECT_TRUE(owner.isEnabled());
}

TEST(WaitDlg, InsideACommandsOwnBusyIndicationNoWindowShowsAndNothingIsDisabled)
{
    QDialog commandWindow; // the command's own progress window, active
    commandWindow.show();
    {
        // Declared before the progress object and therefore destroyed after it. Once this block is
        // left, a new window shows and disables its owner again.
        common::CommandBusyScope command;
        CProgressWnd progress(IDS_CONVERTING_FILES, 3, &commandWindow);
        EXPECT_EQ(progress.window(), nullptr);
        EXPECT_TRUE(commandWindow.isEnabled());
        progress.SetMessage("Writing sheet 2");
        progress.StepIt();
    }
    CProgressWnd afterwards(IDS_CONVERTING_FILES, 0, &commandWindow);
    ASSERT_NE(afterwards.window(), nullptr) << "the command has ended: conversions show their own again";
    EXPECT_FALSE(commandWindow.isEnabled());
}

TEST(WaitDlg, ClosesWhenAnExceptionLeavesTheConversion)
{
    QMainWindow owner;
    owner.show();
    // A QPointer turns null when its object is deleted, so the check at the end proves that the
    // dialog is gone and not merely hidden.
    QPointer<QDialog> window;
    try {
        CProgressWnd progress(IDS_CONVERTING, 10, &owner);
        window = progress.window();
        throw std::runtime_error("read error");
    } catch (const std::runtime_error &) {
    }
    EXPECT_TRUE(owner.isEnabled());
    EXPECT_TRUE(window.isNull());
}

TEST(WaitDlg, AnOwnerDisabledBeforeStaysDisabled)
{
    QMainWindow owner;
    owner.show();
    // The progress window has to remember this state: enabling the owner blindly at the end would
    // fail the check.
    owner.setEnabled(false);
    {
        CProgressWnd progress(IDS_CONVERTING, 0, &owner);
    }
    EXPECT_FALSE(owner.isEnabled());
}

TEST(WaitDlg, CaptionFallsBackToProcessing)
{
    CProgressWnd missing(4242, 0);
    ASSERT_NE(missing.window(), nullptr);
    EXPECT_EQ(missing.window()->windowTitle(), "Processing...");
}

TEST(WaitDlg, BarStandsStillWithoutSecondsAndRunsWithThem)
{
    CProgressWnd still(IDS_CONVERTING_FILES, 0);
    EXPECT_FALSE(still.isRunning());
    EXPECT_EQ(still.progressBar()->maximum(), 100);
    // Gives a timer, if one were running, time to move the bar; without this wait the value 0
    // would prove nothing.
    pumpEvents(250);
    EXPECT_EQ(still.progressBar()->value(), 0);

    CProgressWnd running(IDS_CONVERTING, 10);
    EXPECT_TRUE(running.isRunning());
    EXPECT_EQ(running.progressBar()->maximum(), 100);
    pumpEvents(350);
    EXPECT_GT(running.progressBar()->value(), 0);

    // 100 steps fill the bar; the next starts again from the left.
    CProgressWnd stepped(IDS_CONVERTING, 10);
    // Starting from 0 makes the count exact: step 100 reaches the maximum and step 101 wraps to 0.
    stepped.progressBar()->setValue(0);
    for (int i = 0; i < 100; ++i)
        stepped.StepIt();
    EXPECT_EQ(stepped.progressBar()->value(), 100);
    stepped.StepIt();
    EXPECT_EQ(stepped.progressBar()->value(), 0);
}

} // namespace
