// Sibling views meet through the hub: the list's side (the list view, its file operations, its
// instrument commands and its clipboard side) never reaches the tree view. It reports what it
// did to the tree's items as the list's signals, which the hub handles, and asks the document
// for state (the listed item, a node's instrument). Checked on the files themselves.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

/// The list's side of a browser window.
const char *const kListSide[] = {
    "src/browser/views/vexrlistview.h",
    "src/browser/views/vexrlistview.cpp",
    "src/browser/views/listfileops.cpp",
    "src/browser/commands/listinstrumentcommands.h",
    "src/browser/commands/listinstrumentcommands.cpp",
    "src/browser/clipboard/listclipboard.h",
    "src/browser/clipboard/listclipboard.cpp",
};

/// What reaching the tree view looks like: its header, its class, the document's look-up.
const char *const kTreeViewMarks[] = {"vexrtreeview.h", "CVexRTreeView", "GetTreeView"};

/// The marks of kTreeViewMarks in @p text, one line each ("<mark> at line <n>").
std::vector<std::string> TreeViewMarks(const std::string &text)
{
    std::vector<std::string> found;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        for (const char *mark : kTreeViewMarks) {
            if (line.find(mark) != std::string::npos)
                found.push_back(std::string(mark) + " at line " + std::to_string(number));
        }
    }
    return found;
}

TEST(SiblingViews, TheListsSideNeverReachesTheTreeView)
{
    for (const char *file : kListSide) {
        SCOPED_TRACE(file);
        std::ifstream in(fs::path(VEXHAUL_SOURCE_DIR) / file, std::ios::binary);
        ASSERT_TRUE(in) << "the list side's file is gone: update kListSide";
        std::ostringstream text;
        text << in.rdbuf();
        EXPECT_EQ(TreeViewMarks(text.str()), std::vector<std::string>());
    }
}

// The check finds each way of reaching the tree, and passes what only names the tree's items.
TEST(SiblingViews, MarksAreFound)
{
    EXPECT_EQ(TreeViewMarks("#include \"browser/views/vexrtreeview.h\"\n"),
              (std::vector<std::string>{"vexrtreeview.h at line 1"}));
    EXPECT_EQ(TreeViewMarks("x\n  CVexRTreeView *tree = document->GetTreeView();\n"),
              (std::vector<std::string>{"CVexRTreeView at line 2", "GetTreeView at line 2"}));
    EXPECT_TRUE(TreeViewMarks("const TreeItem *item = document->ListedItem();\n").empty());
}

} // namespace
