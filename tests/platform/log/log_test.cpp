#include "platform/log/log.h"
#include "support/temptree.h"

#include <cstdlib>
#include <gtest/gtest.h>

using vexhaul::test::TempTree;

TEST(LogFile, OpensUnderTheStateFolderAndAppendsLines)
{
    TempTree tree;
    const char *old = std::getenv("XDG_STATE_HOME");
    const std::string saved = old ? old : "";
    setenv("XDG_STATE_HOME", tree.path("state").c_str(), 1);

    vexlog::LogFile log;
    EXPECT_FALSE(log.WriteLine("before open"));
    ASSERT_TRUE(log.Open("VexHaul"));
    EXPECT_EQ(log.Path(), tree.path("state/VexHaul/VexHaul.log"));
    EXPECT_TRUE(log.WriteLine("Regserver start"));
    vexlog::LogFile second;
    ASSERT_TRUE(second.Open("VexHaul"));
    EXPECT_TRUE(second.WriteLine("again"));
    const std::string text = TempTree::read(log.Path());
    // "yyyy-mm-dd hh:mm:ss text\n", appended.
    ASSERT_EQ(text.size(), 20 + 15 + 1 + 20 + 5 + 1);
    EXPECT_EQ(text.substr(20, 16), "Regserver start\n");
    EXPECT_EQ(text.substr(text.size() - 6), "again\n");

    // The product name never steers the path.
    for (const char *bad : {"../evil", "a/b", "", ".hidden"})
        EXPECT_FALSE(vexlog::LogFile().Open(bad)) << bad;

    if (old)
        setenv("XDG_STATE_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_STATE_HOME");
}
