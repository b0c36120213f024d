// Private folders and paths judged below them without following links.

#include "common/privatefolder.h"
#include "support/temptree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace common;

using vexhaul::test::TempTree;

namespace {

TEST(PrivateFolder, PathsBelowAFolderAreJudgedWithoutFollowingLinks)
{
    TempTree tree;
    const std::string base = tree.mkdir("cache");
    tree.mkdir("cache/a/b");
    tree.write("cache/a/file", "x");
    tree.mkdir("outside/b");
    // The targets of both links exist, so ELOOP in the table comes from the link itself and not
    // from a missing target.
    ASSERT_EQ(::symlink(tree.path("outside").c_str(), tree.path("cache/link").c_str()), 0);
    ASSERT_EQ(::symlink(tree.path("outside/b").c_str(), tree.path("cache/a/blink").c_str()), 0);
    // Parts that do not exist yet are no error. A link is refused at the end of the path as well
    // as in its middle. EXDEV marks paths not plainly below the base: those with "." or ".."
    // parts, and base + "x/a", which merely begins with the same characters.
    struct Case {
        std::string path;
        int error;
    } cases[] = {
        {base, 0},
        {base + "/a/b", 0},
        {base + "/a/file", 0},
        {base + "/a/b/not/yet/there", 0},
        {base + "/link", ELOOP},
        {base + "/link/b", ELOOP},
        {base + "/a/blink", ELOOP},
        {base + "/a/blink/new", ELOOP},
        {base + "/a/file/x", ENOTDIR},
        {base + "/a/../link", EXDEV},
        {base + "/./a", EXDEV},
        {tree.path("outside/b"), EXDEV},
        {base + "x/a", EXDEV},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LinkFreeBelow(base, c.path), c.error) << c.path;
}

TEST(PrivateFolder, MissingFoldersAreMadeForThisUserAloneAndOthersFoldersAreNamed)
{
    TempTree tree;
    const std::string folder = tree.path("x/y/z");
    ASSERT_TRUE(CreatePrivateDirectoryPath(folder));
    // All three levels were missing, and each must be closed to others, not just the last.
    for (const char *made : {"x", "x/y", "x/y/z"}) {
        struct stat st {};
        ASSERT_EQ(::stat(tree.path(made).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
    }
    EXPECT_EQ(PrivateFolderProblem(folder), "");

    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    EXPECT_NE(PrivateFolderProblem(folder).find(folder), std::string::npos);
    // Restored first, so that the next complaint can come only from the folder above.
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    // A folder above that others may change without the sticky bit.
    ASSERT_EQ(::chmod(tree.path("x").c_str(), 0777), 0);
    EXPECT_NE(PrivateFolderProblem(folder).find(folder), std::string::npos);
    // With the sticky bit others cannot rename or delete entries they do not own, so an open
    // folder above is accepted again.
    ASSERT_EQ(::chmod(tree.path("x").c_str(), 01777), 0);
    EXPECT_EQ(PrivateFolderProblem(folder), "");
    EXPECT_NE(PrivateFolderProblem("/tmp").find("/tmp"), std::string::npos);
    // The parent is a regular file, so no folder can be made below it.
    EXPECT_FALSE(CreatePrivateDirectoryPath(tree.write("file", "x") + "/below"));
}

} // namespace
