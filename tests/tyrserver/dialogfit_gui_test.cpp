// TyrServer's dialogs on a 1600 x 1000 screen at scale factor 2: the transfer window and the
// questions of a transfer open inside the screen's free area with their buttons on the screen.
// The checks run in a second process of this program, whose screen is scaled
// (support/scaledscreen.h).
#include "platform/ui/widgets/dialogfit.h"
#include "support/scaledscreen.h"
#include "tyrserver/choicedialogs.h"
#include "tyrserver/engine/transferengine.h"
#include "tyrserver/tyrserverdlg.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vexhaul::test::ExpectShownFits;
using vexhaul::test::OnScaledScreen;

// Runs only in the second process: the dialogs themselves.
TEST(TyrDialogsOnScaledScreen, EachDialogFitsTheScreen)
{
    if (!OnScaledScreen())
        GTEST_SKIP() << "runs in the second process, on the scaled screen";
    ASSERT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
    ui::KeepDialogsOnScreen(); // as the program does at its start
    tyrserver::TransferEngine engine;
    tyrserver::CTyrServerDlg window(engine);
    ExpectShownFits(window, "transfer window");

    std::vector<std::string> options{"Where should " + std::string(300, 'f') + ".vbf go?"};
    for (int i = 0; i < 60; ++i)
        options.push_back("choice " + std::to_string(i));
    tyrserver::CSelectDlg select(options, &window);
    ExpectShownFits(select, "choice");
    tyrserver::CPromptDlg prompt("Name of the copy of " + std::string(300, 'p') + ".vbf", &window);
    ExpectShownFits(prompt, "question");
}

TEST(TyrDialogs, FitAScaledScreen)
{
    if (OnScaledScreen())
        GTEST_SKIP();
    const vexhaul::test::ProgramRun run = vexhaul::test::RunOnScaledScreen("TyrDialogsOnScaledScreen.*");
    EXPECT_EQ(run.code, 0) << run.out;
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
}
