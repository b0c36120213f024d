// Moves made of a copy, a check and the trash: what a move that stops midway leaves behind.

#include "fileopsfixture.h"

#include "common/fileops.h"
#include "common/pasteeach.h"
#include "platform/ui/ui.h"
#include "support/temptree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace common;

using vexhaul::test::TempTree;

namespace {

bool present(const std::string &path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

std::list<std::string> copyListOf(const std::vector<std::string> &paths)
{
    std::list<std::string> copyList;
    bool newList = true;
    for (const std::string &path : paths)
        AddToCopyList(copyList, path, &newList);
    return copyList;
}

using FileMove = FileOpsFixture;

} // namespace

TEST_F(FileMove, CompleteCopiesAreRecognised)
{
    tree.write("a/m.vbf", "measurement");
    tree.write("a/dir/x.txt", "x");
    tree.write("a/dir/deep/y.txt", "y");
    ::symlink("m.vbf", tree.path("a/link").c_str());
    tree.write("b/m.vbf", "measurement");
    tree.write("b/dir/x.txt", "x");
    tree.write("b/dir/deep/y.txt", "y");
    tree.write("b/dir/extra.txt", "kept from before");
    ::symlink("m.vbf", tree.path("b/link").c_str());
    tree.write("c/m.vbf", "measuremenX");
    tree.write("c/dir/x.txt", "x");
    tree.write("d/m.vbf", "measure");
    ::symlink("other", tree.path("c/link").c_str());
    ::symlink("gone", tree.path("a/dangling").c_str());
    ::symlink("gone", tree.path("b/dangling").c_str());
    ::symlink("elsewhere", tree.path("c/dangling").c_str());
    const struct {
        const char *source, *copy;
        bool complete;
    } cases[] = {
        {"a/m.vbf", "b/m.vbf", true},
        {"a/dir", "b/dir", true},             // extra entries in the copy do no harm
        {"a/link", "b/link", true},
        {"a/m.vbf", "c/m.vbf", false},        // same size, other bytes
        {"a/m.vbf", "d/m.vbf", false},        // cut short
        {"a/dir", "c/dir", false},            // deep/y.txt missing
        {"a/link", "c/link", false},
        {"a/dangling", "b/dangling", true},   // a link whose target is gone is still a link
        {"a/dangling", "c/dangling", false},
        {"a/dangling", "a/dangling", false},
        {"a/m.vbf", "a/m.vbf", false},        // the source itself
        {"a/m.vbf", "missing/m.vbf", false},
        {"a/m.vbf", "b/dir", false},          // a folder for a file
        {"a/dir", "a/dir/deep", false},       // inside its own source
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.source) + " -> " + c.copy);
        EXPECT_EQ(IsCompleteCopy(tree.path(c.source), tree.path(c.copy)), c.complete);
    }
}

TEST_F(FileMove, SourcesGoOnlyWhenTheirCopiesStand)
{
    // The second source cannot be copied: the target holds a file where its folder would go.
    tree.write("src/a.vbf", "a");
    tree.write("src/dir/inner.vbf", "inner");
    tree.write("src/z.vbf", "z");
    tree.write("dst/dir", "a file in the way");
    const std::list<std::string> copyList =
        copyListOf({tree.path("src/a.vbf"), tree.path("src/dir"), tree.path("src/z.vbf")});
    EXPECT_NE(PasteMoveList(copyList, tree.path("dst"), true), 0);
    EXPECT_FALSE(present(tree.path("src/a.vbf")));
    EXPECT_EQ(TempTree::read(tree.path("dst/a.vbf")), "a");
    EXPECT_EQ(TempTree::read(tree.path("xdg/Trash/files/a.vbf")), "a");
    // Nothing after the failure went anywhere.
    EXPECT_EQ(TempTree::read(tree.path("src/dir/inner.vbf")), "inner");
    EXPECT_EQ(TempTree::read(tree.path("src/z.vbf")), "z");
    EXPECT_EQ(TempTree::read(tree.path("dst/dir")), "a file in the way");
}

TEST_F(FileMove, EveryKindOfEntryLeavesItsSourceOnceMoved)
{
    tree.write("src/file.vbf", "file");
    tree.write("src/folder/inner.txt", "inner");
    ::symlink("file.vbf", tree.path("src/live").c_str());
    ::symlink("no-such-target", tree.path("src/dangling").c_str());
    tree.mkdir("dst");
    const struct {
        const char *name;
        const char *linkTarget; // nullptr: no link
    } entries[] = {
        {"dangling", "no-such-target"},
        {"live", "file.vbf"},
        {"file.vbf", nullptr},
        {"folder", nullptr},
    };
    std::vector<std::string> sources;
    for (const auto &entry : entries)
        sources.push_back(tree.path(std::string("src/") + entry.name));
    const std::list<std::string> copyList = copyListOf(sources);
    EXPECT_EQ(PasteMoveList(copyList, tree.path("dst"), true), 0);
    for (const auto &entry : entries) {
        SCOPED_TRACE(entry.name);
        EXPECT_FALSE(present(tree.path(std::string("src/") + entry.name))) << "the source stayed";
        const std::string copy = tree.path(std::string("dst/") + entry.name);
        ASSERT_TRUE(present(copy));
        if (entry.linkTarget) {
            char target[256] = {};
            ASSERT_GT(::readlink(copy.c_str(), target, sizeof target - 1), 0);
            EXPECT_STREQ(target, entry.linkTarget);
        }
    }
    EXPECT_EQ(TempTree::read(tree.path("dst/folder/inner.txt")), "inner");
}

TEST_F(FileMove, RefusedAndSelfMovesLoseNothing)
{
    tree.write("src/a.vbf", "new");
    tree.write("dst/a.vbf", "old");
    tree.write("src/folder/f.txt", "f");
    // The overwrite question answered No: the source stays, the target keeps its bytes.
    prompter->push(ui::Answer::No);
    std::list<std::string> copyList = copyListOf({tree.path("src/a.vbf")});
    EXPECT_NE(PasteMoveList(copyList, tree.path("dst"), false), 0);
    EXPECT_EQ(TempTree::read(tree.path("src/a.vbf")), "new");
    EXPECT_EQ(TempTree::read(tree.path("dst/a.vbf")), "old");
    ASSERT_EQ(prompter->shown().size(), 1u);
    EXPECT_EQ(prompter->shown()[0].title, "Copying files");
    // Answered Yes: moved.
    prompter->push(ui::Answer::Yes);
    EXPECT_EQ(PasteMoveList(copyList, tree.path("dst"), false), 0);
    EXPECT_FALSE(present(tree.path("src/a.vbf")));
    EXPECT_EQ(TempTree::read(tree.path("dst/a.vbf")), "new");

    // Into the folder it is in, and a folder into itself.
    tree.write("src/b.vbf", "b");
    copyList = copyListOf({tree.path("src/b.vbf")});
    EXPECT_NE(PasteMoveList(copyList, tree.path("src"), true), 0);
    EXPECT_EQ(TempTree::read(tree.path("src/b.vbf")), "b");
    copyList = copyListOf({tree.path("src/folder")});
    EXPECT_NE(PasteMoveList(copyList, tree.path("src/folder"), true), 0);
    EXPECT_EQ(TempTree::read(tree.path("src/folder/f.txt")), "f");
    EXPECT_FALSE(present(tree.path("src/folder/folder")));
}

TEST_F(FileMove, ATargetThatFillsMidwayLosesNothing)
{
    const std::string big(256 * 1024, 'b');
    tree.write("src/small.vbf", "small");
    tree.write("src/big.vbf", big);
    tree.write("src/after.vbf", "after");
    tree.mkdir("dst");
    // A child whose files cannot grow beyond 64 KB: the big file's copy fails partway, as on a
    // full disk.
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::list<std::string> copyList =
            copyListOf({tree.path("src/small.vbf"), tree.path("src/big.vbf"), tree.path("src/after.vbf")});
        ::_exit(PasteMoveList(copyList, tree.path("dst"), true) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(TempTree::read(tree.path("dst/small.vbf")), "small");
    EXPECT_FALSE(present(tree.path("src/small.vbf")));
    EXPECT_EQ(TempTree::read(tree.path("src/big.vbf")), big);
    EXPECT_EQ(TempTree::read(tree.path("src/after.vbf")), "after");
    // No half file under the target's name, no temp file left.
    EXPECT_EQ(tree.list("dst"), std::vector<std::string>{"small.vbf"});
}

/// A moved source on a read-only file system stays where it was, and the move says so rather
/// than naming what a later step of the trash met.
TEST_F(FileMove, ASourceOnAReadOnlyFileSystemSaysWhyItStayed)
{
    const std::string readOnly = tree.mkdir("readonly");
    tree.mkdir("dst");
    // A child with a mount table of its own mounts a small file system there, read-only.
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", readOnly.c_str(), "tmpfs", 0, "size=64k") != 0)
            ::_exit(77);
        std::ofstream(readOnly + "/a.vbf") << "a";
        if (::mount(nullptr, readOnly.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            ::_exit(77);
        std::vector<PasteFailure> failures;
        PasteMoveListEach(copyListOf({readOnly + "/a.vbf"}), tree.path("dst"), failures);
        const bool told = failures.size() == 1 && failures[0].copied && failures[0].error == EROFS;
        ::_exit(told && present(readOnly + "/a.vbf") ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "needs a mount of its own";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(TempTree::read(tree.path("dst/a.vbf")), "a");
}
