/*
 * Checks settings kept in a file and the depth count of the wait cursor. In the round trip, a
 * value reaches the second AppServices through the file, so the first is synced before the second
 * opens the same path. The cursor test installs its own object with SetApp and clears it at the
 * end, before that local object is gone.
 */
#include "common/appservices.h"
#include "platform/profile/profile.h"
#include "support/temptree.h"

#include <gtest/gtest.h>

using namespace common;

using vexhaul::test::TempTree;

TEST(AppServices, ProfileIntegersRoundTripAndDefaultWhenMissing)
{
    TempTree tree;
    AppServices app;
    app.UseSettingsFile(tree.path("VexHaul.ini"));
    EXPECT_EQ(app.GetProfileInt("Overview_412", "m_TC", 7), 7);
    app.WriteProfileInt("Overview_412", "m_TC", 2);
    EXPECT_EQ(app.GetProfileInt("Overview_412", "m_TC", 7), 2);
    app.Settings().sync();

    AppServices reopened;
    reopened.UseSettingsFile(tree.path("VexHaul.ini"));
    EXPECT_EQ(reopened.GetProfileInt("Overview_412", "m_TC", 7), 2);
}

TEST(AppServices, OutputSettingsDefaultsAndEmptySeparatorReadsAsTab)
{
    TempTree tree;
    AppServices app;
    app.UseSettingsFile(tree.path("VexHaul.ini"));
    app.Settings().setString("Settings", "SeparatorType", "");
    // The text "3" reads as true, so the flag is not limited to 0 and 1. Decimals and OptionKalder
    // are not stored and show their defaults.
    app.Settings().setString("Settings", "Separate", "3");
    app.LoadOutputSettings();
    EXPECT_EQ(app.SeparatorType, "Tab");
    EXPECT_TRUE(app.Separate);
    EXPECT_EQ(app.Decimals, "default");
    EXPECT_FALSE(app.OptionKalder);
}

TEST(AppServices, WaitCursorEndsWhenAnExceptionLeavesTheScope)
{
    AppServices app;
    SetApp(&app);
    try {
        // Takes no argument: it counts on the object set by SetApp, and unwinding brings the depth
        // back to 0.
        WaitCursor wait;
        EXPECT_EQ(app.WaitCursorDepth(), 1);
        throw 1;
    } catch (int) {
    }
    EXPECT_EQ(app.WaitCursorDepth(), 0);
    SetApp(nullptr);
}
