#include "common/stringtable.h"
#include "common/waitdlg.h"

#include <gtest/gtest.h>

// Without a QApplication (command-line tools, core tests) the busy window is a no-op.
TEST(WaitDlgHeadless, DoesNothingWithoutAnApplication)
{
    CProgressWnd progress(IDS_CONVERTING, 10);
    EXPECT_EQ(progress.window(), nullptr);
    EXPECT_FALSE(progress.isRunning());
    progress.SetMessage("text");
    progress.StepIt();
}
