// The first run's measurement folder: made from the demo measurements only when it is missing.
#include "app/demo.h"
#include "support/temptree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace app;

using vexhaul::test::TempTree;

TEST(FirstRunSeeding, AMissingHomeGetsTheDemoMeasurementsAndAnExistingOneIsLeftAlone)
{
    TempTree tree;
    tree.write("demo/Level_0001.vbf", "level");
    tree.write("demo/Project_0005/VEX-423.VPF", "project");

    // None of this path's parents exist yet, so seeding has to make the whole chain, not just the
    // last folder.
    const std::string home = tree.path("Documents/Vexmoor/Downloaded Measurements");
    EXPECT_TRUE(SeedMeasurementFolder(home, tree.path("demo")));
    EXPECT_EQ(TempTree::read(home + "/Level_0001.vbf"), "level");
    EXPECT_EQ(TempTree::read(home + "/Project_0005/VEX-423.VPF"), "project");

    // A second start, after the user removed a demo file: nothing comes back.
    std::filesystem::remove(home + "/Level_0001.vbf");
    // The home still holds Project_0005 here: its existence alone decides, so a deleted demo file
    // stays deleted.
    EXPECT_FALSE(SeedMeasurementFolder(home, tree.path("demo")));
    EXPECT_FALSE(std::filesystem::exists(home + "/Level_0001.vbf"));

    // A file where the folder should be, a dangling link, or no demo: nothing is made.
    tree.write("file", "mine");
    // exists() follows links and reports a dangling one as missing, so that check alone would let
    // seeding through; the link itself has to count as present.
    std::filesystem::create_symlink(tree.path("nowhere"), tree.path("link"));
    EXPECT_FALSE(SeedMeasurementFolder(tree.path("file"), tree.path("demo")));
    EXPECT_EQ(TempTree::read(tree.path("file")), "mine");
    EXPECT_FALSE(SeedMeasurementFolder(tree.path("link"), tree.path("demo")));
    EXPECT_FALSE(std::filesystem::exists(tree.path("nowhere")));
    // An empty home left behind here would count as existing and keep a later start from seeding
    // it.
    EXPECT_FALSE(SeedMeasurementFolder(tree.path("other"), tree.path("no-demo")));
    EXPECT_FALSE(std::filesystem::exists(tree.path("other")));
}

TEST(FirstRunSeeding, TheDemoFolderIsTheUsersOwnElseTheOneBesideOrBelowTheProgram)
{
    TempTree tree;
    const std::string data = tree.path("data");
    const std::string bin = tree.path("usr/bin");
    const std::string own = data + "/VexHaul/demo";
    const std::string beside = bin + "/demo";
    const std::string installed = tree.path("usr/share/VexHaul/demo");
    // Each row drops the folder the row before it expected, so the next choice in order has to
    // win.
    const struct {
        const char *what;
        std::vector<std::string> present;
        std::string expected;
    } cases[] = {
        {"the user's own first", {own, beside, installed}, own},
        {"beside the program (a build tree)", {beside, installed}, beside},
        {"installed", {installed}, installed},
        {"none: the user's own is named", {}, own},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(tree.path("data"));
        std::filesystem::remove_all(tree.path("usr"));
        // In the installed row nothing else makes bin, and a path that leaves it through ".."
        // resolves only while it exists.
        std::filesystem::create_directories(bin);
        // write() takes names relative to the tree, so the root and its slash are cut off:
        // <root>/data/VexHaul/demo becomes data/VexHaul/demo.
        for (const std::string &folder : c.present)
            tree.write(folder.substr(tree.root().size() + 1) + "/Level_0001.vbf", "level");
        // Compares folders, not spellings, and unlike canonical() accepts the last row's path,
        // which does not exist.
        EXPECT_EQ(std::filesystem::weakly_canonical(DemoFolderIn(data, bin)),
                  std::filesystem::weakly_canonical(c.expected));
    }
}
