#include "browser/views/waitdlg.h"

#include <gtest/gtest.h>

// Without a QApplication (command-line tools, core tests) the busy window is a no-op.
TEST(WaitDlgHeadless, DoesNothingWithoutAnApplication)
{
    browser::CProgressWnd progress({"converting ...", 10});
    EXPECT_EQ(progress.window(), nullptr);
    EXPECT_FALSE(progress.isRunning());
    progress.setMessage("text");
    progress.setPosition(10);
    progress.StepIt();
    std::unique_ptr<ui::BusyIndication> shown = browser::BusyWindowDisplay().begin({"converting ...", 10});
    shown->setMessage("text");
}
