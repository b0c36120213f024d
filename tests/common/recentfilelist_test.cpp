// The recent report templates: how a template moves to the top, which entries survive start-up
// and how they read in the menu.
#include "common/recentfilelist.h"
#include "support/temptree.h"

#include <gtest/gtest.h>

using vexhaul::test::TempTree;

namespace {

// Builds a list with room for four entries that reads in the order given. Add puts an entry in
// front, so they are added from last to first.
CRecentPopupFileList listOf(const std::vector<std::string> &entries)
{
    CRecentPopupFileList list(0, "Settings/Recent templates list", "Template%d", 4, 30);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        list.Add(*it);
    return list;
}

} // namespace

TEST(RecentTemplates, AddToTopDropsTheFirstEntryBeginningWithThePath)
{
    using Entries = std::vector<std::string>;
    // The comparison ignores case and asks whether an entry begins with the added path: "/t/b.xlt"
    // removes "/t/B.XLTX" and leaves "/t/a.xltx" alone.
    struct Case {
        const char *name;
        Entries before;
        std::string added;
        Entries after;
    } cases[] = {
        {"a longer spelling of the same path is dropped", {"/t/a.xltx", "/t/B.XLTX"}, "/t/b.xlt",
         {"/t/b.xlt", "/t/a.xltx"}},
        {"no match in a full list drops the last", {"/1", "/2", "/3", "/4"}, "/5", {"/5", "/1", "/2", "/3"}},
        {"the last entry is not searched", {"/1", "/2", "/3", "/4"}, "/4", {"/4", "/1", "/2", "/3"}},
        {"the path is kept as given", {}, "rel/x.xlt", {"rel/x.xlt"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CRecentPopupFileList list = listOf(c.before);
        // In a full list the last entry falls out anyway, so adding "/4" to /1 to /4 leaves no
        // duplicate although that entry is not compared.
        list.AddToTop(c.added);
        EXPECT_EQ(list.Entries(), c.after);
    }
}

TEST(RecentTemplates, RemoveMissingKeepsDatabaseEntriesAndExistingPaths)
{
    TempTree tree;
    const std::string file = tree.write("t.xltx", "x");
    const std::string folder = tree.mkdir("folder");
    // Only the missing path may go. The entry in angle brackets names nothing on disk and must
    // survive, a folder counts as existing, and the order of the rest stays.
    CRecentPopupFileList list = listOf({tree.path("gone.xltx"), file, "<db.reports>", folder});
    list.RemoveMissing();
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{file, "<db.reports>", folder}));
}

TEST(RecentTemplates, MenuTextsAreNumberedShortenedAndShowAmpersands)
{
    CRecentPopupFileList list = listOf({"/t/R&D.xltx", "/home/user/Templates/acoustics/very/long/noise.xltx",
                                        "/a/" + std::string(40, 'n') + ".xlt"});
    const std::vector<std::string> texts = list.MenuTexts();
    ASSERT_EQ(texts.size(), 3u);
    // The first & marks the key for the entry, so one that belongs to the path is doubled to be
    // shown as a character.
    EXPECT_EQ(texts[0], "&1 /t/R&&D.xltx");
    // Leading folders give way to "..." while the end of the path, which tells templates apart, is
    // kept.
    EXPECT_EQ(texts[1], "&2 /.../very/long/noise.xltx");
    EXPECT_EQ(texts[2], "&3 " + std::string(40, 'n') + ".xlt") << "never less than the file name";
}
