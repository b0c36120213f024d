/*
 * Checks what a target path and its folder hold after a replacement is committed, fails or is
 * given up. WriteReplacing does the whole job in one call and returns an errno value, 0 for
 * success. ReplacingFile splits it into opening, Write, an optional Name and Commit, and its
 * destructor removes whatever was not committed. The tests of failed and dropped files therefore
 * end its scope before they look at the folder. Each table case gets a temporary tree of its own,
 * so a listing of the tree shows any leftover.
 */
#include "platform/replacefile/replacefile.h"

#include "support/filesizelimit.h"
#include "support/temptree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

using replacefile::Options;
using replacefile::ReplacingFile;
using replacefile::WriteReplacing;
using vexhaul::test::ScopedFileSizeLimit;
using vexhaul::test::TempTree;

namespace {

mode_t modeOf(const std::string &path)
{
    struct stat st {};
    // lstat does not follow links, so a link left at the path fails the S_ISREG check below
    // instead of passing for the file it points to. A missing path gives 0, which is not a regular
    // file either.
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

} // namespace

TEST(ReplaceFile, TheNewFileTakesTheModeOfWhatItReplaces)
{
    // Worked out from the umask of the running process, so the expectation holds wherever the test
    // runs: a umask of 022 gives 0644, one of 077 gives 0600.
    const mode_t fresh = 0666 & ~replacefile::CurrentUmask();
    struct Case {
        const char *what;
        std::optional<mode_t> existing; // a regular file there before, with this mode
        bool link;                      // a link to such a file instead
        Options options;
        mode_t expected;
    };
    Options noKeeping;
    // Without keepMode the new file mode applies even where a file exists: 0600 becomes 0644.
    noKeeping.keepMode = false;
    noKeeping.newFileMode = 0644;
    Options newMode;
    newMode.newFileMode = 0600;
    Options permissionsOnly;
    // 02750 & 0777 is 0750, so the set-group-ID bit is lost and the permissions stay.
    permissionsOnly.keptBits = 0777;
    // The caller found nothing under the name; a file or link that came meanwhile is there.
    Options expectingNew;
    expectingNew.locked = true;
    expectingNew.expectNew = true;
    // Written without a name until the commit.
    Options unnamedNew = expectingNew;
    unnamedNew.nameLater = true;
    Options unnamedReplacing;
    // expectNew stays false here: the file written without a name replaces one the caller knows
    // about.
    unnamedReplacing.locked = unnamedReplacing.nameLater = true;
    const Case cases[] = {
        {"a replaced file keeps its mode", 0640, false, {}, 0640},
        {"a new name gets what a new file gets", std::nullopt, false, {}, fresh},
        {"a new name gets the mode asked for", std::nullopt, false, newMode, 0600},
        {"a replaced file keeps its mode over the new file mode", 0604, false, newMode, 0604},
        {"a fixed mode wins over the replaced file's", 0600, false, noKeeping, 0644},
        {"set-id bits go when only permissions are kept", 02750, false, permissionsOnly, 0750},
        {"a link is replaced as a new name", 0600, true, {}, fresh},
        {"a new name expected gets what a new file gets", std::nullopt, false, expectingNew, fresh},
        {"a file that came after the caller looked keeps its mode", 0640, false, expectingNew, 0640},
        {"a link that came after the caller looked is replaced as a new name", 0600, true, expectingNew,
         fresh},
        {"a new name written without a name gets what a new file gets", std::nullopt, false, unnamedNew,
         fresh},
        {"a file that came while the new one had no name keeps its mode", 0640, false, unnamedNew, 0640},
        {"a link that came while the new file had no name is replaced as a new name", 0600, true, unnamedNew,
         fresh},
        {"a file replaced by one written without a name keeps its mode", 0604, false, unnamedReplacing, 0604},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        const std::string target = tree.path("t.txt");
        if (c.existing) {
            const std::string file = tree.write(c.link ? "linked.txt" : "t.txt", "old");
            // The mode is set by chmod because a mode given at creation would be cut down by the
            // umask.
            ASSERT_EQ(::chmod(file.c_str(), *c.existing), 0);
            if (c.link) {
                ASSERT_EQ(::symlink(file.c_str(), target.c_str()), 0);
            }
        }
        EXPECT_EQ(WriteReplacing(target, "new", c.options), 0);
        EXPECT_EQ(TempTree::read(target), "new");
        EXPECT_TRUE(S_ISREG(modeOf(target)));
        // The mask takes in the set-ID and sticky bits, so a 02750 kept by mistake would not pass
        // for 0750.
        EXPECT_EQ(modeOf(target) & 07777, c.expected);
        if (c.link) {
            // Writing through the link would have put "new" in linked.txt, and a chmod through it
            // would have changed that file's mode.
            EXPECT_EQ(TempTree::read(tree.path("linked.txt")), "old");
            EXPECT_EQ(modeOf(tree.path("linked.txt")) & 07777, *c.existing);
        }
        // In a link case both linked.txt and t.txt remain, hence two entries.
        EXPECT_EQ(tree.list().size(), c.link ? 2u : 1u) << "no temporary file is left";
    }
}

TEST(ReplaceFile, AFailedStepLeavesTheTargetAndNoTemporaryFile)
{
    struct Case {
        const char *what;
        bool targetIsFolder; // the rename cannot replace a folder holding a file
        size_t sizeLimit;    // 0: none; else writes past it fail
        bool dropped;        // the writer gives the file up instead of committing
        // 0: no particular errno is asked for, only that a failed commit reports one
        int expected;
        bool expectNew = false; // the caller found nothing under the name
    };
    const Case cases[] = {
        {"the write fails", false, 4, false, EFBIG},
        {"the rename fails", true, 0, false, 0},
        {"the rename fails where nothing was expected", true, 0, false, 0, true},
        {"the file is dropped", false, 0, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        // The file whose content must survive. In the folder cases it lies inside the folder that
        // is to be replaced, so it differs from the name given to ReplacingFile.
        const std::string target = c.targetIsFolder ? tree.write("t/inside.txt", "kept") : tree.write("t", "kept");
        const std::string name = c.targetIsFolder ? tree.path("t") : target;
        std::string temp;
        {
            // Declared before the file, so it is destroyed after it: the limit still applies while
            // the file cleans up.
            std::optional<ScopedFileSizeLimit> limit;
            if (c.sizeLimit > 0)
                limit.emplace(c.sizeLimit);
            Options options;
            options.locked = options.expectNew = c.expectNew;
            ReplacingFile file(name, options);
            ASSERT_TRUE(file.IsOpen());
            temp = file.TempPath();
            EXPECT_TRUE(::access(temp.c_str(), F_OK) == 0);
            // The result is left unchecked on purpose: 64 bytes exceed the limit of 4, and Commit
            // has to report the failure even if the caller missed it here.
            file.Write(std::string(64, 'x'));
            if (!c.dropped) {
                EXPECT_FALSE(file.Commit());
                EXPECT_NE(file.Error(), 0);
                if (c.expected != 0) {
                    EXPECT_EQ(file.Error(), c.expected);
                }
            }
        }
        // The path was saved while the file was open; by now the destructor has run.
        EXPECT_NE(::access(temp.c_str(), F_OK), 0) << temp;
        EXPECT_EQ(TempTree::read(target), "kept");
        EXPECT_EQ(tree.list().size(), 1u);
    }
}

TEST(ReplaceFile, TemporaryNamesStayShortAndUseTheAskedForPattern)
{
    TempTree tree;
    // A name as long as the file system allows can still be replaced.
    const std::string longName = tree.path(std::string(250, 'L') + ".bin");
    // The name is 254 bytes long, and common file systems allow 255. A temporary name made by
    // adding more than one character to it could not be created.
    EXPECT_EQ(WriteReplacing(longName, "abc"), 0);
    EXPECT_EQ(TempTree::read(longName), "abc");

    Options named;
    named.prefix = "CS";
    named.suffix = ".tmp";
    ReplacingFile file(tree.path("sorted.txt"), named);
    ASSERT_TRUE(file.IsOpen());
    const std::string temp = file.TempPath().substr(tree.root().size() + 1);
    // Two characters of prefix, six in between and four of suffix make 12, so the suffix starts at
    // index 8.
    EXPECT_EQ(temp.size(), 12u);
    EXPECT_EQ(temp.rfind("CS", 0), 0u);
    EXPECT_EQ(temp.substr(8), ".tmp");
    EXPECT_TRUE(file.Commit());
    EXPECT_EQ(tree.list(), (std::vector<std::string>{std::string(250, 'L') + ".bin", "sorted.txt"}));
}

TEST(ReplaceFile, NoFolderMeansNoFileAndTheReason)
{
    TempTree tree;
    ReplacingFile file(tree.path("missing/t.txt"));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.Error(), ENOENT);
    // A file that did not open must refuse Write and Commit rather than act on a bad descriptor.
    EXPECT_FALSE(file.Write("x"));
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(WriteReplacing(tree.path("missing/t.txt"), "x"), ENOENT);
    // The missing folder has not been created along the way.
    EXPECT_TRUE(tree.list().empty());
}

TEST(ReplaceFile, AFileWrittenWithoutANameIsSeenOnlyOnceNamedOrCommitted)
{
    struct Case {
        const char *what;
        bool targetIsFolder; // a folder holding a file is there: the commit cannot replace it
        bool named;          // given its temporary name while written
        bool commit;         // else dropped
        bool committed;
    };
    const Case cases[] = {
        {"committed without ever having a name", false, false, true, true},
        {"named while written, then committed", false, true, true, true},
        {"dropped without a name", false, false, false, false},
        {"dropped once named", false, true, false, false},
        {"committed over a folder", true, false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        if (c.targetIsFolder)
            tree.write("t.txt/inside.txt", "kept");
        Options options;
        options.locked = options.nameLater = true;
        // Only the folder case has something under the name beforehand.
        options.expectNew = !c.targetIsFolder;
        {
            ReplacingFile file(tree.path("t.txt"), options);
            ASSERT_TRUE(file.IsOpen());
            ASSERT_TRUE(file.Write("new"));
            const std::vector<std::string> before =
                c.targetIsFolder ? std::vector<std::string>{"t.txt"} : std::vector<std::string>{};
            EXPECT_EQ(tree.list(), before) << "nothing is seen of a file without a name";
            EXPECT_TRUE(file.TempPath().empty());
            if (c.named) {
                ASSERT_TRUE(file.Name());
                ASSERT_FALSE(file.TempPath().empty());
                // Naming adds exactly one entry, next to the folder if there is one.
                EXPECT_EQ(tree.list().size(), before.size() + 1);
                // Held by its writer from before it had the name.
                const int other = ::open(file.TempPath().c_str(), O_RDONLY | O_CLOEXEC);
                ASSERT_GE(other, 0);
                // flock locks belong to the open file description, so a second open conflicts even
                // within one process. LOCK_NB makes the call fail at once; without it the test
                // would wait forever for a lock held by its own thread.
                EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
                ::close(other);
            }
            if (c.commit) {
                EXPECT_EQ(file.Commit(), c.committed);
            }
        }
        if (c.committed) {
            EXPECT_EQ(tree.list(), std::vector<std::string>{"t.txt"});
            EXPECT_EQ(TempTree::read(tree.path("t.txt")), "new");
        } else if (c.targetIsFolder) {
            // The listing names only the top level, so a folder with its file inside counts as one
            // entry and a leftover would be a second.
            EXPECT_EQ(tree.list(), std::vector<std::string>{"t.txt"});
            EXPECT_EQ(TempTree::read(tree.path("t.txt/inside.txt")), "kept");
        } else {
            EXPECT_TRUE(tree.list().empty()) << "a dropped file leaves nothing behind";
        }
    }
}
