// Sibling views meet through the hub: the list's side (the list view, its file operations, its
// instrument commands and its clipboard side) never reaches the tree view. It reports what it
// did to the tree's items as the list's signals, which the hub handles, and asks the document
// for state (the listed item, a node's instrument). Checked on the files themselves: every file
// of the list's side, found by its name, so a file added to it is checked too.

#include "support/temptree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

/// The list's side of a browser window below @p root: every source of src/browser/ and its
/// sub-folders named after the list ("list*", the list view "vexrlist*"), as repository paths,
/// sorted.
std::vector<std::string> ListSide(const fs::path &root)
{
    std::vector<std::string> files;
    const fs::path browser = root / "src/browser";
    if (!fs::is_directory(browser))
        return files;
    for (const auto &entry : fs::recursive_directory_iterator(browser)) {
        const std::string name = entry.path().filename().string();
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && (extension == ".cpp" || extension == ".h") &&
            (name.compare(0, 4, "list") == 0 || name.compare(0, 8, "vexrlist") == 0))
            files.push_back(entry.path().lexically_relative(root).generic_string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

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
    const std::vector<std::string> files = ListSide(VEXHAUL_SOURCE_DIR);
    // The list view, its file operations, its instrument commands and its clipboard side at least.
    for (const char *file : {"src/browser/views/vexrlistview.cpp", "src/browser/views/listfileops.cpp",
                             "src/browser/commands/listinstrumentcommands.cpp",
                             "src/browser/clipboard/listclipboard.cpp"})
        EXPECT_NE(std::find(files.begin(), files.end(), file), files.end()) << file;
    for (const std::string &file : files) {
        SCOPED_TRACE(file);
        std::ifstream in(fs::path(VEXHAUL_SOURCE_DIR) / file, std::ios::binary);
        ASSERT_TRUE(in);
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

// A file joins the list's side by its name wherever it sits below the browser; others are left.
TEST(SiblingViews, EveryFileOfTheListsSideIsChecked)
{
    vexhaul::test::TempTree tree;
    for (const char *file :
         {"src/browser/views/vexrlistview.h", "src/browser/views/listfileops.cpp",
          "src/browser/views/listnewpane.cpp", "src/browser/commands/listrename.h", "src/browser/listhub.cpp",
          "src/browser/views/vexrtreeview.cpp", "src/browser/views/waitdlg.h", "src/browser/views/listnotes.txt",
          "src/common/listtext.h"})
        tree.write(file, "");
    EXPECT_EQ(ListSide(tree.root()),
              (std::vector<std::string>{"src/browser/commands/listrename.h", "src/browser/listhub.cpp",
                                        "src/browser/views/listfileops.cpp", "src/browser/views/listnewpane.cpp",
                                        "src/browser/views/vexrlistview.h"}));
}

} // namespace
