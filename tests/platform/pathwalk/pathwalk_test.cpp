#include "platform/pathwalk/pathwalk.h"

#include "support/temptree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using pathwalk::Levels;
using pathwalk::UniqueFd;
using pathwalk::Walk;
using pathwalk::WalkFolders;
using vexhaul::test::TempTree;

namespace {

bool isOpen(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

UniqueFd openFolder(const std::string &path)
{
    return UniqueFd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

/// The inode of what @p fd holds, or of @p path (not following a link).
ino_t inodeOf(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? st.st_ino : 0;
}
ino_t inodeOf(const std::string &path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

mode_t currentUmask()
{
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

} // namespace

TEST(UniqueFd, ClosesWhatItHoldsOnceAndHandsItOnWhenMoved)
{
    const int first = ::open("/", O_PATH | O_CLOEXEC);
    const int second = ::open("/", O_PATH | O_CLOEXEC);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    {
        UniqueFd held(first);
        UniqueFd moved(std::move(held));
        EXPECT_FALSE(held);
        EXPECT_EQ(moved.get(), first);
        moved.reset(second);
        EXPECT_FALSE(isOpen(first)); // replaced: closed
        EXPECT_TRUE(isOpen(second));
        UniqueFd other;
        other = std::move(moved);
        EXPECT_TRUE(isOpen(second));
        const int given = other.release();
        EXPECT_EQ(given, second);
    }
    EXPECT_TRUE(isOpen(second)); // released: the caller's to close
    ::close(second);
}

TEST(PathLevels, NamesBetweenSlashesWithoutEmptyOnes)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(pathwalk::PathLevels(""), V{});
    EXPECT_EQ(pathwalk::PathLevels("/"), V{});
    EXPECT_EQ(pathwalk::PathLevels("a"), (V{"a"}));
    EXPECT_EQ(pathwalk::PathLevels("//a//b/"), (V{"a", "b"}));
    EXPECT_EQ(pathwalk::PathLevels("a/./../b"), (V{"a", ".", "..", "b"}));
}

// Every level must be a real folder: a link, a file or a missing level stops the walk where it
// stands, naming that level and handing back the folder holding it; a walk that makes missing
// levels never makes one through a link.
TEST(WalkFolders, StopsAtTheFirstLevelThatIsNoRealFolder)
{
    TempTree tree;
    tree.mkdir("base/real/deeper");
    tree.mkdir("outside/x/y");
    tree.write("base/file", "f");
    ASSERT_EQ(::symlink(tree.path("outside").c_str(), tree.path("base/abs").c_str()), 0);
    ASSERT_EQ(::symlink("real", tree.path("base/rel").c_str()), 0);
    ASSERT_EQ(::symlink("../../outside", tree.path("base/real/up").c_str()), 0);
    struct Case {
        std::vector<std::string> levels;
        int makeMode;
        size_t failedLevel;
        const char *parent; // the folder holding the level that failed
        int error;
    };
    const Case cases[] = {
        {{"abs", "x"}, -1, 0, "base", ENOTDIR},
        {{"abs", "x"}, 0777, 0, "base", ENOTDIR},
        {{"rel"}, -1, 0, "base", ENOTDIR}, // a link inside the folder is refused all the same
        {{"real", "up", "x"}, 0777, 1, "base/real", ENOTDIR},
        {{"real", "deeper", "up"}, -1, 2, "base/real/deeper", ENOENT},
        {{"file", "x"}, 0777, 0, "base", ENOTDIR},
        {{"missing", "x"}, -1, 0, "base", ENOENT},
        {{"real", ""}, -1, 1, "base/real", ENOENT},
    };
    for (const Case &c : cases) {
        std::string shown;
        for (const std::string &l : c.levels)
            shown += "/" + l;
        SCOPED_TRACE(shown + (c.makeMode >= 0 ? " (making)" : ""));
        errno = 0;
        const Walk walk = WalkFolders(openFolder(tree.path("base")), c.levels, Levels{O_PATH, c.makeMode});
        const int error = errno;
        EXPECT_FALSE(walk);
        EXPECT_EQ(walk.error, c.error);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(walk.failedLevel, c.failedLevel);
        EXPECT_FALSE(walk.making);
        ASSERT_TRUE(walk.parent);
        EXPECT_EQ(inodeOf(walk.parent.get()), inodeOf(tree.path(c.parent)));
    }
    // Nothing was made anywhere a link leads, nor where a walk was not to make anything.
    EXPECT_EQ(tree.list("outside"), std::vector<std::string>{"x"});
    EXPECT_EQ(tree.list("outside/x"), std::vector<std::string>{"y"});
    EXPECT_EQ(tree.list("base"), (std::vector<std::string>{"abs", "file", "real", "rel"}));
}

TEST(WalkFolders, MakesMissingLevelsWithTheModeOnlyWhenAsked)
{
    TempTree tree;
    tree.mkdir("base/a");
    const Walk found = WalkFolders(openFolder(tree.path("base")), {"a"});
    ASSERT_TRUE(found);
    EXPECT_EQ(inodeOf(found.folder.get()), inodeOf(tree.path("base/a")));

    const Walk made = WalkFolders(openFolder(tree.path("base")), {"a", "b", "c"}, Levels{O_PATH, 0750});
    ASSERT_TRUE(made) << made.error;
    EXPECT_EQ(inodeOf(made.folder.get()), inodeOf(tree.path("base/a/b/c")));
    struct stat st {};
    ASSERT_EQ(::stat(tree.path("base/a/b").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750 & ~currentUmask());

    // No levels: the base itself, not a copy of it.
    UniqueFd base = openFolder(tree.path("base"));
    const int baseFd = base.get();
    const Walk none = WalkFolders(std::move(base), {});
    EXPECT_EQ(none.folder.get(), baseFd);

    // A level that cannot be made says so.
    ASSERT_EQ(::chmod(tree.path("base/a").c_str(), 0500), 0);
    if (::geteuid() != 0) {
        const Walk refused = WalkFolders(openFolder(tree.path("base")), {"a", "new"}, Levels{O_PATH, 0777});
        EXPECT_FALSE(refused);
        EXPECT_TRUE(refused.making);
        EXPECT_EQ(refused.failedLevel, 1u);
        EXPECT_EQ(refused.error, EACCES);
    }
    ::chmod(tree.path("base/a").c_str(), 0700);
}

TEST(WalkFolders, AnInvalidBaseFailsAtOnce)
{
    const Walk walk = WalkFolders(UniqueFd(), {"a"}, Levels{O_PATH, 0777});
    EXPECT_FALSE(walk);
    EXPECT_FALSE(walk.parent);
    EXPECT_EQ(walk.error, EBADF);
}
