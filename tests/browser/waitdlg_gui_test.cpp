// The busy window the application shows for a conversion (BusyWindowDisplay, CProgressWnd), and
// a command that holds the busy display quiet while its own window is the busy indication.
#include "browser/views/waitdlg.h"

#include "platform/ui/ui.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QProgressBar>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace browser;

namespace {

// Runs the event loop for at least the given time, since no exec() is running here and timers
// would otherwise not fire. Each pass handles events for at most about 20 ms before the clock is
// checked again.
void pumpEvents(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

/// The visible top-level windows captioned @p caption.
int VisibleWindows(const QString &caption)
{
    int count = 0;
    // Hidden windows are still in the list of top-level widgets, hence the visibility check.
    for (QWidget *window : QApplication::topLevelWidgets())
        count += window->isVisible() && window->windowTitle() == caption ? 1 : 0;
    return count;
}

TEST(WaitDlg, ShowsWhileAliveAndGivesTheOwnerBack)
{
    QMainWindow owner;
    owner.show();
    {
        // The request holds the caption and the expected seconds. The owner is disabled as long as
        // the object lives, so the inner scope decides when it is usable again.
        CProgressWnd progress({"Converting files ...", 0}, &owner);
        ASSERT_NE(progress.window(), nullptr);
        EXPECT_TRUE(progress.window()->isVisible());
        EXPECT_EQ(progress.window()->windowTitle(), "Converting files ...");
        EXPECT_TRUE(progress.window()->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_FALSE(owner.isEnabled());
        progress.setMessage("Writing sheet 2");
        progress.setPosition(40);
        EXPECT_EQ(progress.progressBar()->value(), 40);
    }
    EXPECT_TRUE(owner.isEnabled());
}

TEST(WaitDlg, TheProgramsDisplayShowsTheWindowAndACommandsOwnIndicationHoldsItQuiet)
{
    ui::ScopedBusyDisplay program(std::make_unique<BusyWindowDisplay>());
    // begin() is given no owner, so the busy window has to find one itself. That this window is
    // disabled further down shows it was the one taken.
    QMainWindow commandWindow; // the window of the command, the owner a busy window would take
    commandWindow.show();
    {
        // The innermost scoped display is the one busyDisplay() returns; when its scope ends, the
        // program's display is in force again.
        ui::ScopedBusyDisplay command(std::make_unique<ui::HeadlessBusyDisplay>());
        // Declared after the scoped display, so the indication is destroyed before the display
        // that made it.
        std::unique_ptr<ui::BusyIndication> busy = ui::busyDisplay().begin({"Converting files ...", 3});
        EXPECT_EQ(VisibleWindows("Converting files ..."), 0);
        EXPECT_TRUE(commandWindow.isEnabled());
        busy->setMessage("Writing sheet 2");
        busy->setPosition(50);
    }
    std::unique_ptr<ui::BusyIndication> afterwards = ui::busyDisplay().begin({"Converting files ...", 0});
    EXPECT_EQ(VisibleWindows("Converting files ..."), 1)
        << "the command has ended: conversions show theirs again";
    EXPECT_FALSE(commandWindow.isEnabled());
    // Ending the indication is enough to close the window and enable the owner, while the display
    // itself stays installed.
    afterwards.reset();
    EXPECT_EQ(VisibleWindows("Converting files ..."), 0);
    EXPECT_TRUE(commandWindow.isEnabled());
}

TEST(WaitDlg, ClosesWhenAnExceptionLeavesTheConversion)
{
    QMainWindow owner;
    owner.show();
    // A QPointer becomes null when its object is destroyed, so the check at the end proves that
    // the window was deleted and not just hidden. It is declared outside the try block to outlive
    // the progress object.
    QPointer<QDialog> window;
    try {
        CProgressWnd progress({"converting ...", 10}, &owner);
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
    // The busy window has to put back the state it found; enabling the owner regardless would
    // unlock a window that something else had disabled.
    owner.setEnabled(false);
    {
        CProgressWnd progress({"converting ...", 0}, &owner);
    }
    EXPECT_FALSE(owner.isEnabled());
}

TEST(WaitDlg, CaptionFallsBackToProcessing)
{
    // An empty request, without caption or owner, still gets a window.
    CProgressWnd missing({});
    ASSERT_NE(missing.window(), nullptr);
    EXPECT_EQ(missing.window()->windowTitle(), "Processing...");
}

TEST(WaitDlg, BarStandsStillWithoutSecondsAndRunsWithThem)
{
    CProgressWnd still({"Converting files ...", 0});
    EXPECT_FALSE(still.isRunning());
    EXPECT_EQ(still.progressBar()->maximum(), 100);
    pumpEvents(250);
    EXPECT_EQ(still.progressBar()->value(), 0);

    CProgressWnd running({"converting ...", 10});
    EXPECT_TRUE(running.isRunning());
    EXPECT_EQ(running.progressBar()->maximum(), 100);
    pumpEvents(350);
    // Only some progress is asked for, as the number of timer steps within the pumped time depends
    // on the load of the machine.
    EXPECT_GT(running.progressBar()->value(), 0);

    // 100 steps fill the bar; the next starts again from the left.
    CProgressWnd stepped({"converting ...", 10});
    // No events are processed from here on, so the bar's own timer cannot add steps to the counted
    // ones: step 100 reaches 100 and step 101 shows 0.
    stepped.progressBar()->setValue(0);
    for (int i = 0; i < 100; ++i)
        stepped.StepIt();
    EXPECT_EQ(stepped.progressBar()->value(), 100);
    stepped.StepIt();
    EXPECT_EQ(stepped.progressBar()->value(), 0);
}

} // namespace
