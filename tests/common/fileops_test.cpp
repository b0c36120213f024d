/*
 * Drives the file operations (trash, rename, copy, folder, temp file and search calls) against
 * real files in the fixture's own tree and checks the disk afterwards. A test sets up files,
 * queues prompter answers before the call that will ask, then compares the result code, the
 * content on disk and the prompts shown. The trash lies in the same tree, so a deleted or replaced
 * file can be read back from there. A listing compared as a whole also proves that no parked or
 * temporary file was left.
 */
#include "fileopsfixture.h"

#include "common/fileops.h"
#include "common/trash.h"
#include "platform/ui/ui.h"
#include "support/temptree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <linux/capability.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace common;

using vexhaul::test::TempTree;

namespace {

// Uses lstat, so a dangling link counts as existing. With stat such a link would look missing even
// before its deletion, and the check after DeletePath would prove nothing.
bool exists(const std::string &path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

/// Runs @p body in a child process that cannot override file permissions, as an ordinary user
/// cannot: a test run as root would otherwise write into read-only folders. Its result.
int withoutPermissionOverride(const std::function<int()> &body)
{
    // The child works on a copy of the process memory but on the same files. The parent therefore
    // sees what the body did on disk, while a test failure recorded inside the body would be lost;
    // only the exit code comes back, so results must fit in 0 to 255.
    pid_t pid = ::fork();
    // The child leaves through _exit, which runs no destructors and flushes no inherited output
    // buffers. An ordinary exit or return would let it repeat work that belongs to the parent.
    if (pid == 0) {
        // Version 3 of the interface spreads the capability bits over two 32-bit words, hence the
        // array of two. The 0 stands for the calling thread.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (::syscall(SYS_capget, &header, data) == 0) {
            // The word is the number divided by 32, the bit its remainder: CAP_DAC_OVERRIDE is 1,
            // so bit 1 of word 0 is cleared. Only the effective set matters for permission checks,
            // so the other sets stay as read.
            for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
                data[cap / 32].effective &= ~(1u << (cap % 32));
            ::syscall(SYS_capset, &header, data);
        }
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal gives -1, so a crash in the body cannot pass for the 0 that a
    // caller expects.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string readTrashInfo(const std::string &trash, const std::string &name)
{
    return TempTree::read(trash + "/info/" + name + ".trashinfo");
}

using FileOps = FileOpsFixture;

// The second argument is the silent flag. Reading the content back from the trash shows that the
// items were moved and not merely removed.
TEST_F(FileOps, DeleteMovesFilesAndFoldersToTheTrash)
{
    std::string file = tree.write("data/m.vbf", "m");
    tree.write("data/sub/n.vbf", "n");
    EXPECT_EQ(DeletePath(file, true), 0);
    EXPECT_FALSE(exists(file));
    EXPECT_EQ(TempTree::read(trashed("m.vbf")), "m");
    // A folder goes to the trash as one item with its content inside, so n.vbf is found under sub
    // and not beside m.vbf.
    EXPECT_EQ(DeletePath(tree.path("data/sub"), true), 0);
    EXPECT_EQ(TempTree::read(trashed("sub/n.vbf")), "n");
    EXPECT_TRUE(prompter->shown().empty());
}

TEST_F(FileOps, DeleteRefusesWhatItCannotNameExactly)
{
    // This file matches the pattern below, so an expanding delete would take it away.
    tree.write("data/a.vbf", "a");
    // No wildcard expansion.
    EXPECT_NE(DeletePath(tree.path("data/*.vbf"), true), 0);
    EXPECT_TRUE(exists(tree.path("data/a.vbf")));
    // A too-long path is refused, not cut down to a shorter one that names something else.
    std::string longPath = tree.path("data/") + std::string(5000, 'x');
    // 5000 characters exceed both the usual limit for one name (255) and for a whole path (4096),
    // so the exact error code is expected.
    EXPECT_EQ(DeletePath(longPath, true), ENAMETOOLONG);
    EXPECT_TRUE(exists(tree.path("data")));
    // Failures are shown only when not silent.
    EXPECT_TRUE(prompter->shown().empty());
    EXPECT_NE(DeletePath(tree.path("missing"), false), 0);
    // Stops the test here when the count is wrong, because the next line indexes the first prompt.
    ASSERT_EQ(prompter->shown().size(), 1u);
    EXPECT_EQ(prompter->shown()[0].title, "Deleting files");
}

// Deletes one file per case, with a data folder that does not exist yet, and checks the item, its
// record and the mode of the trash made for it. Without XDG_DATA_HOME the place is derived from
// HOME.
TEST_F(FileOps, TrashIsMadeInTheDataFolderEvenWhenItIsMissing)
{
    const char *home = std::getenv("HOME");
    // Copied into a string because a later setenv may invalidate the pointer that getenv returned.
    const std::string savedHome = home ? home : "";
    struct Case {
        const char *name;
        const char *dataHome; // XDG_DATA_HOME below the tree, or null: unset
        const char *trash;    // where the trash must appear
    };
    const Case cases[] = {
        {"missing XDG_DATA_HOME folder", "xdg-missing/deep/share", "xdg-missing/deep/share/Trash"},
        {"no ~/.local/share", nullptr, "home/.local/share/Trash"},
    };
    // Only home itself is made. The levels .local and share are left out, so the second case
    // passes only if the delete creates them.
    tree.mkdir("home");
    ::setenv("HOME", tree.path("home").c_str(), 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.dataHome)
            ::setenv("XDG_DATA_HOME", tree.path(c.dataHome).c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        // The file has to be written again for each case, since the case before moved it away. Its
        // content is the case's name, which tells the two trashed files apart.
        std::string file = tree.write("data/m.vbf", c.name);
        EXPECT_EQ(DeletePath(file, true), 0);
        EXPECT_FALSE(exists(file));
        EXPECT_EQ(TempTree::read(tree.path(std::string(c.trash) + "/files/m.vbf")), c.name);
        // Compares with the plain path, which holds only while the tree's root has no character
        // that the record would percent-encode.
        EXPECT_NE(readTrashInfo(tree.path(c.trash), "m.vbf").find("Path=" + file + "\n"), std::string::npos);
        struct stat st;
        ASSERT_EQ(::stat(tree.path(c.trash).c_str(), &st), 0);
        // The trash is for its owner alone: no group or other bits, whatever mode the folders
        // above it got.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    ::setenv("HOME", savedHome.c_str(), 1);
    EXPECT_EQ(tree.list("data"), std::vector<std::string>{});
}

// Deletes names that are hard to record and looks for each record by its text, since the record's
// file name need not be the item's name.
TEST_F(FileOps, TrashTakesLinksAndOddNamesWithEncodedRecords)
{
    struct Case {
        const char *what;
        std::string name;
        std::string encoded; // of the name in the record's Path
    };
    // 250 + 4 = 254 bytes, just under the usual limit of 255. With the ten bytes of ".trashinfo"
    // it would be 264, so the record cannot simply be named after the item.
    const std::string longName = std::string(250, 'n') + ".vbf";
    // In the record each byte outside the plain set becomes a percent sign and two hex digits: the
    // blank gives %20, the percent sign %25 and the two UTF-8 bytes C3 BC give %C3%BC. Letters,
    // digits and the dot stay.
    const Case cases[] = {
        {"blank, percent and UTF-8", "a b%\xC3\xBC[1].vbf", "a%20b%25%C3%BC%5B1%5D.vbf"},
        {"name as long as the file system allows", longName, longName},
        {"dangling link", "dangling", "dangling"},
    };
    tree.write("data/" + cases[0].name, "odd");
    tree.write("data/" + longName, "long");
    ASSERT_EQ(::symlink(tree.path("nowhere").c_str(), tree.path("data/dangling").c_str()), 0);
    const std::string trash = tree.path("xdg/Trash");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = tree.path("data/" + c.name);
        EXPECT_EQ(DeletePath(path, true), 0);
        EXPECT_FALSE(exists(path));
        std::vector<std::string> records = tree.list("xdg/Trash/info");
        ASSERT_FALSE(records.empty());
        // Stays empty when no record mentions the encoded name, and the comparison below then
        // fails.
        std::string record;
        for (const std::string &r : records) {
            std::string text = TempTree::read(trash + "/info/" + r);
            if (text.find(c.encoded) != std::string::npos)
                record = text;
        }
        // rfind with start position 0 can match at the very beginning only, so this is a prefix
        // test. The prefix ends before the date's value, which differs from run to run.
        EXPECT_EQ(record.rfind("[Trash Info]\nPath=" + TrashInfoPath(tree.path("data/")) + c.encoded +
                                   "\nDeletionDate=",
                               0),
                  0u)
            << record;
    }
    struct stat st;
    // lstat looks at the trashed entry itself. The link must have been moved as a link, as its
    // target does not exist.
    ASSERT_EQ(::lstat((trash + "/files/dangling").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // One entry per case: no item replaced another and nothing extra was left in the folder.
    EXPECT_EQ(tree.list("xdg/Trash/files").size(), 3u);
}

// The steps build on each other: a.vbf and b.vbf must survive every refused or failed rename so
// that the accepted one at the end can replace b.vbf. The last argument is the silent flag.
TEST_F(FileOps, RenameAsksAndReplacesOnlyAfterSuccess)
{
    std::string a = tree.write("a.vbf", "A");
    std::string b = tree.write("b.vbf", "B");

    // A missing or empty source fails with 1 before any question about the existing target b.vbf;
    // the check for shown prompts below covers these calls too.
    EXPECT_EQ(RenameWithPrompt(tree.path("missing.vbf"), b, false), 1);
    EXPECT_EQ(RenameWithPrompt("", b, true), 1);

    // Onto itself under another spelling: nothing happens, nothing is lost.
    EXPECT_EQ(RenameWithPrompt(a, tree.root() + "/./a.vbf", false), 0);
    EXPECT_EQ(RenameWithPrompt(a, tree.root() + "//a.vbf", true), 0);
    EXPECT_EQ(TempTree::read(a), "A");
    EXPECT_TRUE(prompter->shown().empty());

    // Replacement refused.
    prompter->push(ui::Answer::No);
    // A refusal counts as failure here, unlike in CopyPath, where answering No still gives 0.
    EXPECT_NE(RenameWithPrompt(a, b, false), 0);
    EXPECT_EQ(prompter->texts().back(), "Do you really want to erase the old file/folder?");
    EXPECT_EQ(TempTree::read(a), "A");
    EXPECT_EQ(TempTree::read(b), "B");

    // Extension change refused.
    prompter->push(ui::Answer::No);
    // No a.txt exists, so the question about the extension is the only one that can come up.
    EXPECT_EQ(RenameWithPrompt(a, tree.path("a.txt"), false), 1);
    EXPECT_EQ(prompter->texts().back(), "Do you really want to replace the file extension?");
    EXPECT_TRUE(exists(a));
    // Same extension in another case asks nothing.
    size_t asked = prompter->shown().size();
    EXPECT_EQ(RenameWithPrompt(a, tree.path("c.VBF"), false), 0);
    EXPECT_EQ(prompter->shown().size(), asked);
    // Renames back, because the steps below need the file under its first name.
    EXPECT_EQ(RenameWithPrompt(tree.path("c.VBF"), a, true), 0);

    // Replacement accepted: the old target goes to the trash after the rename.
    prompter->push(ui::Answer::Yes);
    // Both names end in .vbf, so one queued answer is enough: only the replacement is asked about.
    EXPECT_EQ(RenameWithPrompt(a, b, false), 0);
    EXPECT_FALSE(exists(a));
    EXPECT_EQ(TempTree::read(b), "A");
    EXPECT_EQ(TempTree::read(trashed("b.vbf")), "B");
    // Exactly the new file and the trash's folder remain, so the old target left no parked copy
    // beside them.
    EXPECT_EQ(tree.list(""), (std::vector<std::string>{"b.vbf", "xdg"}));
}

// Only the names' own extensions count: a dot in a folder above is no extension.
TEST_F(FileOps, RenameJudgesTheExtensionOfTheNameOnly)
{
    // Taking the last dot of the whole path would compare ".doe/New Folder" with ".doe/Results" in
    // the first row and ask for no reason. In the last row ".vbf" and ".VBF2" differ by more than
    // case, so the question is due. No target exists beforehand, so no replacement question mixes
    // in.
    const struct {
        const char *from, *to;
        bool asks;
    } cases[] = {
        {"jane.doe/New Folder", "jane.doe/Results", false},
        {"Project.2024/notes", "Project.2024/notes.txt", true},
        {"Project.2024/m.vbf", "Project.2024/n.vbf", false},
        {"a.b/c.d/x.vbf", "a.b/c.d/x.VBF2", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.from);
        const std::string from = tree.write(c.from, "x");
        const size_t asked = prompter->shown().size();
        if (c.asks)
            prompter->push(ui::Answer::Yes);
        EXPECT_EQ(RenameWithPrompt(from, tree.path(c.to), false), 0);
        // Checks the number of prompts exactly, so both a missing and a surplus question fail the
        // case.
        EXPECT_EQ(prompter->shown().size(), asked + (c.asks ? 1 : 0));
        EXPECT_EQ(TempTree::read(tree.path(c.to)), "x");
    }
}

TEST_F(FileOps, FailedRenameKeepsTheExistingTarget)
{
    tree.mkdir("folder/sub");
    // The target lies inside the folder that is to be renamed, which makes the system refuse the
    // rename.
    std::string target = tree.write("folder/sub/keep.vbf", "keep");
    // A folder cannot be moved below itself, so the rename fails after the target was parked.
    EXPECT_NE(RenameWithPrompt(tree.path("folder"), target, true), 0);
    EXPECT_EQ(TempTree::read(target), "keep");
    // Besides the content, the name must be back and the parked one gone, so the listing has this
    // single entry.
    EXPECT_EQ(tree.list("folder/sub"), std::vector<std::string>{"keep.vbf"});
}

TEST_F(FileOps, CopiesFilesAndFoldersAndAsksBeforeReplacing)
{
    tree.write("src/m.vbf", "new");
    tree.write("src/tree/.hidden", "h");
    tree.write("src/tree/deep/x.txt", "x");
    // The link's target is relative, so it also resolves inside the copy, where deep exists as
    // well.
    ASSERT_EQ(::symlink("deep", tree.path("src/tree/link").c_str()), 0);
    tree.mkdir("dst");

    // The destination is an existing folder, so the source goes into it under its own name, as
    // dst/tree.
    EXPECT_EQ(CopyPath(tree.path("src/tree"), tree.path("dst"), true), 0);
    EXPECT_EQ(TempTree::read(tree.path("dst/tree/deep/x.txt")), "x");
    EXPECT_EQ(TempTree::read(tree.path("dst/tree/.hidden")), "h");
    struct stat st;
    // lstat shows whether the link was copied as a link. Following it would have produced a second
    // folder with the content of deep.
    ASSERT_EQ(::lstat(tree.path("dst/tree/link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    tree.write("dst/m.vbf", "old");
    prompter->push(ui::Answer::No);
    // Declining the replacement is no error: the result is 0 and the old content stays.
    EXPECT_EQ(CopyPath(tree.path("src/m.vbf"), tree.path("dst"), false), 0);
    EXPECT_EQ(TempTree::read(tree.path("dst/m.vbf")), "old");
    prompter->push(ui::Answer::Yes);
    EXPECT_EQ(CopyPath(tree.path("src/m.vbf"), tree.path("dst"), false), 0);
    EXPECT_EQ(TempTree::read(tree.path("dst/m.vbf")), "new");
    tree.write("dst/m.vbf", "old");
    // Here the destination names the file itself and not its folder, and the silent flag replaces
    // it without a question.
    EXPECT_EQ(CopyPath(tree.path("src/m.vbf"), tree.path("dst/m.vbf"), true), 0);
    EXPECT_EQ(TempTree::read(tree.path("dst/m.vbf")), "new");
    // Copy under a new name, with missing folders created.
    EXPECT_EQ(CopyPath(tree.path("src/m.vbf"), tree.path("dst/new/renamed.vbf"), true), 0);
    EXPECT_EQ(TempTree::read(tree.path("dst/new/renamed.vbf")), "new");
    // No temp files are left behind.
    EXPECT_EQ(tree.list("dst"), (std::vector<std::string>{"m.vbf", "new", "tree"}));
}

TEST_F(FileOps, CopyReplacesFilesWithNamesAsLongAsTheFileSystemAllows)
{
    // 251 + 4 = 255 bytes, the usual limit for one name. A temporary file named after the target
    // plus anything more could not be created.
    const std::string name = std::string(251, 'n') + ".vbf";
    tree.write("src/" + name, "new");
    tree.write("dst/" + name, "old");
    EXPECT_EQ(CopyPath(tree.path("src/" + name), tree.path("dst"), true), 0);
    EXPECT_EQ(TempTree::read(tree.path("dst/" + name)), "new");
    EXPECT_EQ(tree.list("dst"), std::vector<std::string>{name});
}

TEST_F(FileOps, CopyOfAReadOnlyFolderCopiesItsContentAndThenItsMode)
{
    tree.write("src/ro/a.txt", "a");
    tree.write("src/ro/inner/b.txt", "b");
    // The files had to be written first, as an ordinary user can create nothing in a folder of
    // mode 0555.
    ASSERT_EQ(::chmod(tree.path("src/ro/inner").c_str(), 0555), 0);
    ASSERT_EQ(::chmod(tree.path("src/ro").c_str(), 0555), 0);
    tree.mkdir("dst");
    // Run as root with its override, a copy that set the mode before the content would pass
    // unnoticed. Without it, writing a.txt into a folder already set to 0555 fails.
    int result =
        withoutPermissionOverride([&] { return CopyPath(tree.path("src/ro"), tree.path("dst"), true); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(TempTree::read(tree.path("dst/ro/a.txt")), "a");
    EXPECT_EQ(TempTree::read(tree.path("dst/ro/inner/b.txt")), "b");
    for (const char *folder : {"dst/ro", "dst/ro/inner"}) {
        struct stat st;
        ASSERT_EQ(::stat(tree.path(folder).c_str(), &st), 0);
        // The mask 07777 includes the set-id and sticky bits, so the whole mode must equal the
        // source's.
        EXPECT_EQ(st.st_mode & 07777, 0555u) << folder;
    }
    // Gives the write permission back, since entries in a folder of mode 0555 cannot be removed by
    // an ordinary user when the tree is cleaned up.
    for (const char *folder : {"src/ro", "src/ro/inner", "dst/ro", "dst/ro/inner"})
        ::chmod(tree.path(folder).c_str(), 0755);
}

TEST_F(FileOps, CopyRefusesToCopyOntoOrIntoItself)
{
    std::string file = tree.write("src/m.vbf", "data");
    // Opening the target for writing would empty the source as well, so the same file must be
    // recognized before anything is written.
    EXPECT_NE(CopyPath(file, file, true), 0);
    EXPECT_EQ(TempTree::read(file), "data");
    EXPECT_NE(CopyPath(tree.path("src"), tree.path("src"), true), 0);
    // The destination lies below the source; a copy that went ahead would meet its own output
    // while walking the folder.
    EXPECT_NE(CopyPath(tree.path("src"), tree.path("src/inner"), true), 0);
    EXPECT_FALSE(exists(tree.path("src/src")));
    EXPECT_NE(CopyPath(tree.path("src/*.vbf"), tree.path("dst"), true), 0);
}

TEST_F(FileOps, CopyListCollectsAndPastes)
{
    std::string a = tree.write("a.vbf", "a");
    std::string b = tree.write("b.vbf", "b");
    std::list<std::string> copyList;
    bool newList = true;
    // The flag goes in and out: true makes the call start the list afresh, and the call then sets
    // it to false so that later calls add to it.
    AddToCopyList(copyList, a, &newList);
    EXPECT_FALSE(newList);
    newList = true;
    AddToCopyList(copyList, b, &newList);
    newList = true;
    AddToCopyList(copyList, b, &newList);
    // Traced: a gives {a}, b with a fresh list gives {b}, and b again with a fresh list gives {b}.
    // The next call finds the flag false and appends, giving {b, a}.
    EXPECT_EQ(copyList, (std::list<std::string>{b}));
    AddToCopyList(copyList, a, &newList);
    EXPECT_EQ(copyList, (std::list<std::string>{b, a}));

    // The folder pasted does not exist beforehand, and both files must end up inside it.
    EXPECT_EQ(PasteCopyList(copyList, tree.path("pasted"), true), 0);
    EXPECT_EQ(tree.list("pasted"), (std::vector<std::string>{"a.vbf", "b.vbf"}));
    // Pasting does not use up the list, so it can be pasted again.
    EXPECT_EQ(copyList.size(), 2u);
}

TEST_F(FileOps, CreatesFoldersAndChecksPaths)
{
    std::string deep = tree.path("x/y/z");
    EXPECT_TRUE(CreateDirectoryPath(deep));
    EXPECT_TRUE(IsDirectory(deep));
    // A folder that is already there counts as success, also with a slash at the end.
    EXPECT_TRUE(CreateDirectoryPath(deep + "/"));
    std::string file = tree.write("file", "f");
    // A regular file in the way makes the call fail, whether it is a parent of the wanted folder
    // or the wanted path itself.
    EXPECT_FALSE(CreateDirectoryPath(file + "/sub/dir"));
    EXPECT_FALSE(CreateDirectoryPath(file));

    EXPECT_TRUE(FileExists(file));
    // A folder does not count as a file here, so FileExists and IsDirectory exclude each other for
    // these paths.
    EXPECT_FALSE(FileExists(deep));
    EXPECT_FALSE(FileExists(tree.path("missing")));
    EXPECT_FALSE(IsDirectory(file));
    EXPECT_FALSE(IsDirectory(tree.path("missing")));
}

TEST_F(FileOps, TempFolderFromTheEnvironmentAndExclusiveTempFiles)
{
    // Listed by precedence: TMP wins over TEMP, TEMP over TMPDIR. The steps below set them from
    // the weakest to the strongest, so each new one must take over.
    const char *names[] = {"TMP", "TEMP", "TMPDIR"};
    std::string saved[3];
    // Keeps an unset variable apart from an empty one, so that it is unset again at the end.
    bool had[3];
    for (int i = 0; i < 3; ++i) {
        const char *v = std::getenv(names[i]);
        had[i] = v != nullptr;
        saved[i] = v ? v : "";
        ::unsetenv(names[i]);
    }
    EXPECT_EQ(GetTempFolder(), "/tmp");
    // Falling back to /tmp must not leave a variable behind in the environment.
    EXPECT_EQ(std::getenv("TMP"), nullptr);
    ::setenv("TMPDIR", "/t3", 1);
    EXPECT_EQ(GetTempFolder(), "/t3");
    ::setenv("TEMP", "/t2", 1);
    EXPECT_EQ(GetTempFolder(), "/t2");
    ::setenv("TMP", "/t1", 1);
    EXPECT_EQ(GetTempFolder(), "/t1");
    // Restores the variables before the first ASSERT, which could leave the test early.
    for (int i = 0; i < 3; ++i) {
        if (had[i])
            ::setenv(names[i], saved[i].c_str(), 1);
        else
            ::unsetenv(names[i]);
    }

    std::string one = CreateTempFile(tree.root(), "book.", ".xlsx");
    // Same folder, prefix and suffix as before: the first file already exists on disk, so the
    // second call has to pick another name.
    std::string two = CreateTempFile(tree.root(), "book.", ".xlsx");
    ASSERT_FALSE(one.empty());
    ASSERT_FALSE(two.empty());
    EXPECT_NE(one, two);
    EXPECT_EQ(one.substr(one.size() - 5), ".xlsx");
    EXPECT_TRUE(FileExists(one));
    EXPECT_TRUE(RemoveTempFile(one));
    EXPECT_FALSE(exists(one));
    // A folder that does not exist gives an empty string, the sign of failure.
    EXPECT_TRUE(CreateTempFile(tree.path("missing"), "x").empty());
}

TEST_F(FileOps, FindsFilesByExtensionSkippingHiddenAndLinkedFolders)
{
    tree.write("data/a.vbf", "");
    tree.write("data/B.VBF", "");
    tree.write("data/c.txt", "");
    tree.write("data/.h.vbf", "");
    tree.write("data/.hidden/x.vbf", "");
    tree.write("data/sub/d.vbf", "");
    // The name holds nearly all characters with a meaning in list text, so it survives only if the
    // search escapes it.
    tree.write("data/odd, {name} \"q\" \\.vbf", "");
    tree.write("elsewhere/e.vbf", "");
    ASSERT_EQ(::symlink(tree.path("elsewhere").c_str(), tree.path("data/linked").c_str()), 0);
    // This link leads back to the folder being searched; following it would never come to an end.
    ASSERT_EQ(::symlink(tree.path("data").c_str(), tree.path("data/sub/loop").c_str()), 0);

    CMultiArray found = FindFilesByExtension(tree.path("data"), "VBF");
    std::vector<std::string> paths;
    // The list holds escaped text, so each value has to be unescaped before it is a path again.
    for (int i = 0; i < found.GetCount(); ++i)
        paths.push_back(UnescapeListText(found.GetAt(i).GetValue()));
    // B.VBF comes before a.vbf because capital letters have the smaller byte values. The extension
    // is given without a dot and matches in either case.
    EXPECT_EQ(paths, (std::vector<std::string>{tree.path("data/B.VBF"), tree.path("data/a.vbf"),
                                               tree.path("data/odd, {name} \"q\" \\.vbf"),
                                               tree.path("data/sub/d.vbf")}));
    // The list text reads back to the same paths.
    CMultiArray reread(found.ToString());
    EXPECT_EQ(UnescapeListText(reread.GetAt(2).GetValue()), paths[2]);

    EXPECT_EQ(FindFilesByExtension(tree.path("missing"), "vbf").GetCount(), 0);
}

TEST_F(FileOps, FindFilesByExtensionsAppendsEachExtensionInTurn)
{
    tree.write("data/a.vbf", "");
    tree.write("data/b.txt", "");
    tree.write("data/sub/c.VBF", "");
    tree.write("data/d.wav", "");
    // The order of this list decides the order of the result: first b.txt, then both vbf files.
    // The entry "none" matches nothing and d.wav is not asked for.
    CMultiArray exts("txt,vbf,none");
    CMultiArray found = FindFilesByExtensions(tree.path("data"), exts);
    std::vector<std::string> paths;
    for (int i = 0; i < found.GetCount(); ++i)
        paths.push_back(UnescapeListText(found.GetAt(i).GetValue()));
    EXPECT_EQ(paths, (std::vector<std::string>{tree.path("data/b.txt"), tree.path("data/a.vbf"),
                                               tree.path("data/sub/c.VBF")}));
    EXPECT_EQ(FindFilesByExtensions(tree.path("data"), CMultiArray()).GetCount(), 0);
}

} // namespace
