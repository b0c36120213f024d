// The "Processing ..." window through its handler, with the 100 ms ticks given by the test.
#include "browser/views/dlgstoptransfer.h"
#include "browser/views/progresshandler.h"
#include "browser/views/progresswindow.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

using namespace browser;

namespace {

void tick(CProgressWindow *window, int count)
{
    for (int i = 0; i < count; ++i)
        window->Tick();
}

/// Answers the stop question that the next modal dialog asks; @p whileAsking runs first.
void answerStopQuestion(const char *button, std::function<void()> whileAsking = {})
{
    QTimer::singleShot(0, [button, whileAsking] {
        auto *question = qobject_cast<CDlgStopTransfer *>(QApplication::activeModalWidget());
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->windowTitle(), "Dialog");
        if (whileAsking)
            whileAsking();
        question->findChild<QPushButton *>(QString::fromUtf8(button))->click();
    });
}

} // namespace

TEST(ProgressHandlerGui, ShowStepsTheItemBarAndSetsTheEntireBar)
{
    CProgressHandler handler(ProgressTicks::Manual);
    EXPECT_EQ(handler.Window(), nullptr);
    EXPECT_EQ(handler.StepIt(), 0); // no window: nothing happens

    handler.Show("Connecting vex575", 0.1f, 0.1f, false);
    CProgressWindow *window = handler.Window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Processing ...");
    EXPECT_EQ(window->MainText(), "Connecting vex575");
    EXPECT_EQ(window->ItemPos(), 1);
    EXPECT_EQ(window->EntirePos(), 100);
    EXPECT_FALSE(window->IsCancelShown());

    window->SetPos(0.5f);
    EXPECT_EQ(window->ItemPos(), 500);
    EXPECT_EQ(window->EntirePos(), 150);
    // Stepping past the end starts again from 0.
    window->SetPos(1.0f);
    handler.StepIt();
    EXPECT_EQ(window->ItemPos(), 0);
    handler.Show("Downloading", -1.0f, -1.0f, true);
    EXPECT_EQ(window->EntirePos(), 200); // negative offset and weight leave the bars
    EXPECT_TRUE(window->IsCancelShown());
}

TEST(ProgressHandlerGui, EndHidesTheWindowAfterFiveTicksUnlessANewOperationStarts)
{
    CProgressHandler handler(ProgressTicks::Manual);
    handler.Show("Connecting", 0.0f, 1.0f, true);
    CProgressWindow *window = handler.Window();
    handler.Show("", -1.0f, -1.0f, true);
    tick(window, 4);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->MainText(), "Connecting");
    tick(window, 1);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->MainText(), "");

    handler.Show("Again", -1.0f, -1.0f, true);
    handler.Show("", -1.0f, -1.0f, true);
    tick(window, 3);
    handler.Show("Still going", -1.0f, -1.0f, true);
    tick(window, 20);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->MainText(), "Still going");
}

TEST(ProgressHandlerGui, AutoSpeedAdvancesEverMoreSlowly)
{
    struct Case {
        int speed;
        int ticks;
        int position;
    };
    for (const Case &c : {Case{10, 50, 500}, Case{10, 100, 666}, Case{3, 15, 500}, Case{0, 100, 1}}) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << ", " << c.ticks << " ticks");
        CProgressHandler handler(ProgressTicks::Manual);
        handler.Show("Connecting", 0.0f, 1.0f, true);
        handler.SetAutoSpeed(c.speed);
        tick(handler.Window(), c.ticks);
        EXPECT_EQ(handler.Window()->ItemPos(), c.position);
    }
}

TEST(ProgressHandlerGui, StalledBarTurnsTheIndicatorUntilThePositionChanges)
{
    CProgressHandler handler(ProgressTicks::Manual);
    handler.Show("Downloading", 0.0f, 1.0f, true);
    CProgressWindow *window = handler.Window();
    window->SetPos(0.3f);
    for (int i = 0; i < 100; ++i)
        window->SetPos(0.3f);
    EXPECT_EQ(window->Indicator(), "");
    window->SetPos(0.3f);
    EXPECT_EQ(window->Indicator(), "|");
    window->SetPos(0.3f);
    EXPECT_EQ(window->Indicator(), "/");
    window->SetPos(0.4f);
    EXPECT_EQ(window->Indicator(), "");
    EXPECT_EQ(window->ItemPos(), 400);
}

TEST(ProgressHandlerGui, SubTextShowsOnlyWhileNotEmpty)
{
    CProgressHandler handler(ProgressTicks::Manual);
    handler.SetSubText("file 3 of 7");
    CProgressWindow *window = handler.Window();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->IsSubTextShown());
    EXPECT_EQ(window->SubText(), "file 3 of 7");
    handler.SetSubText("");
    EXPECT_FALSE(window->IsSubTextShown());
}

TEST(ProgressHandlerGui, CancelAsksAndStopShowsCanceledWhileTicksWait)
{
    CProgressHandler handler(ProgressTicks::Manual);
    handler.EnsureWindow(0);
    CProgressWindow *window = handler.Window();
    const std::shared_ptr<instrument::ProgressRun> run = window->BeginRun();
    handler.Show("Downloading", 0.0f, 1.0f, true);
    handler.SetAutoSpeed(10);

    int positionWhileAsking = -1;
    answerStopQuestion("stopButton", [&] {
        int before = window->ItemPos();
        tick(window, 10); // the timer does nothing while the question is open
        positionWhileAsking = window->ItemPos() - before;
    });
    window->findChild<QPushButton *>("cancelButton")->click();
    EXPECT_EQ(positionWhileAsking, 0);
    EXPECT_EQ(window->MainText(), "Canceled!");
    EXPECT_FALSE(window->IsCancelEnabled());
    EXPECT_TRUE(run->IsStopped());
    // The window does not end the operation: the bar still moves until it ends.
    int before = window->ItemPos();
    tick(window, 10);
    EXPECT_GT(window->ItemPos(), before);
}

TEST(ProgressHandlerGui, ContinueKeepsTheOperationAsItWas)
{
    CProgressHandler handler(ProgressTicks::Manual);
    handler.EnsureWindow(0);
    CProgressWindow *window = handler.Window();
    const std::shared_ptr<instrument::ProgressRun> run = window->BeginRun();
    handler.Show("Downloading", 0.0f, 1.0f, true);
    answerStopQuestion("continueButton");
    window->reject(); // Escape or the window's close button
    EXPECT_EQ(window->MainText(), "Downloading");
    EXPECT_TRUE(window->IsCancelEnabled());
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(run->IsStopped());
}

/// An operation that no Stop can stop (a connection being made, a download's request before its
/// wait): Escape and the close button ask nothing and leave the window as it is.
TEST(ProgressHandlerGui, WithoutARunNothingIsAskedAndNothingSaysCanceled)
{
    for (const char *text : {"Initializing instrument connection", "Downloading file {Internal,MEAS}"}) {
        SCOPED_TRACE(text);
        CProgressHandler handler(ProgressTicks::Manual);
        handler.Show(text, 0.1f, 0.1f, false);
        handler.SetAutoSpeed(10);
        CProgressWindow *window = handler.Window();
        bool asked = false;
        QTimer::singleShot(0, [&] {
            if (auto *question = qobject_cast<CDlgStopTransfer *>(QApplication::activeModalWidget())) {
                asked = true;
                question->accept();
            }
        });
        window->reject();
        QCoreApplication::processEvents();
        EXPECT_FALSE(asked);
        EXPECT_EQ(window->MainText(), text);
        EXPECT_TRUE(window->isVisible());
    }
}

/// The operation ends while the question is open: "Stop" then stops nothing, and the window
/// does not say "Canceled!".
TEST(ProgressHandlerGui, AStopAnsweredAfterTheOperationEndedSaysNothing)
{
    CProgressHandler handler(ProgressTicks::Manual);
    handler.EnsureWindow(0);
    CProgressWindow *window = handler.Window();
    std::shared_ptr<instrument::ProgressRun> run = window->BeginRun();
    handler.Show("Waiting for the instrument (getfile)", 0.0f, 1.0f, true);
    std::weak_ptr<instrument::ProgressRun> seen = run;
    answerStopQuestion("stopButton", [&] {
        // The reply comes and the wait ends while the question is open.
        run.reset();
        handler.Show("", 0.0f, 0.0f, true);
    });
    window->reject();
    EXPECT_TRUE(seen.expired());
    EXPECT_NE(window->MainText(), "Canceled!");
    EXPECT_FALSE(window->isVisible()) << "the window counting down went at once";
}

TEST(ProgressHandlerGui, AStopBelongsToTheRunsUnderWayAndAnEndedRunIsNeverAskedAbout)
{
    CProgressHandler handler(ProgressTicks::Manual);
    handler.EnsureWindow(0);
    CProgressWindow *window = handler.Window();
    std::shared_ptr<instrument::ProgressRun> run = window->BeginRun();
    handler.Show("Converting a.vbf", 0.0f, 0.5f, true);
    EXPECT_TRUE(window->IsRunUnderWay());
    answerStopQuestion("stopButton");
    window->findChild<QPushButton *>("cancelButton")->click();
    EXPECT_TRUE(run->IsStopped());
    EXPECT_FALSE(window->IsCancelEnabled());

    // The run ends, and so does the operation: the window counts down. Escape and the close
    // button ask nothing now; the window goes at once.
    run.reset();
    handler.Show("", 0.0f, 0.0f, true);
    EXPECT_FALSE(window->IsRunUnderWay());
    bool asked = false;
    QTimer::singleShot(0, [&] {
        if (auto *question = qobject_cast<CDlgStopTransfer *>(QApplication::activeModalWidget())) {
            asked = true;
            question->accept();
        }
    });
    window->reject();
    QCoreApplication::processEvents();
    EXPECT_FALSE(asked);
    EXPECT_FALSE(window->isVisible());

    // The next operation begins unstopped, with Cancel offered again; its Stop is its own.
    std::shared_ptr<instrument::ProgressRun> next = window->BeginRun();
    handler.Show("Converting b.vbf", 0.0f, 1.0f, true);
    EXPECT_FALSE(next->IsStopped());
    EXPECT_TRUE(window->IsCancelEnabled());
    answerStopQuestion("continueButton");
    window->reject();
    EXPECT_FALSE(next->IsStopped());
    EXPECT_TRUE(window->IsCancelEnabled());
    next.reset();
    handler.Show("", 0.0f, 0.0f, true);
    tick(window, 5);
    EXPECT_FALSE(window->isVisible());
}

TEST(ProgressHandlerGui, Screenshot)
{
    // For looking at the window: VEXHAUL_SCREENSHOTS=<folder> writes what a user sees.
    const char *folder = std::getenv("VEXHAUL_SCREENSHOTS");
    if (folder == nullptr)
        GTEST_SKIP() << "set VEXHAUL_SCREENSHOTS to a folder to write screenshots";
    CProgressHandler handler(ProgressTicks::Manual);
    handler.Show("Downloading files from vex575", 0.0f, 1.0f, true);
    handler.SetSubText("LEQ_0003.vbf");
    handler.Window()->SetPos(0.4f);
    QCoreApplication::processEvents();
    EXPECT_TRUE(handler.Window()->grab().save(QString::fromUtf8(folder) + "/progress.png"));
    CDlgStopTransfer question;
    question.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(question.grab().save(QString::fromUtf8(folder) + "/stopquestion.png"));
}
