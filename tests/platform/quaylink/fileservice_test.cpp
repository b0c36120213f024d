// The serving side on its own: paths that must not reach outside a drive, renames that must not
// replace, and files written only under their final name once complete.

#include "platform/quaylink/service_p.h"
#include "quaylinktest.h"
#include "support/smalldisk.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Quaylink;
using vexhaul::test::kNoSmallDisk;
using vexhaul::test::OnASmallDisk;
using vexhaul::test::TempTree;

namespace {

// Gives each test a fresh tree with two drives: B has a folder with files below inst, R is listed
// but has no folder. secret.txt lies beside inst, outside both, as the thing no request may reach.
class FileServiceTest : public testing::Test {
protected:
    void SetUp() override
    {
        tree.write("secret.txt", "outside every drive");
        // One drive a line: letter, description, type, icon. The drive list test gets the same
        // values back, so a change here must be made there too.
        tree.write("inst/drives.txt", "B;FLOPPY (B:);2;1\nR;Remote (R:);4;5\n");
        tree.write("inst/B/MEAS/INDEX.DDT", "catalogue");
        tree.write("inst/B/MEAS/M0001/a.vbf", "measurement");
        service = std::make_unique<FileService>(DrivesFromRoot(tree.path("inst")), false);
    }

    // Replies start with their error code, so this serves any request type whose outcome is all
    // that matters; the rest of the reply is dropped.
    uint32_t errorOf(Packet request)
    {
        Packet reply = service->Handle(request);
        uint32_t error = 0;
        reply >> error;
        return error;
    }

    uint32_t fileInfo(const std::string &path)
    {
        Packet p(PtFileInfo);
        p << path << true;
        return errorOf(p);
    }

    // Declared before service and therefore destroyed after it: files the service still holds open
    // are dealt with while their folders exist.
    TempTree tree;
    std::unique_ptr<FileService> service;
};

struct PathCase {
    const char *name;
    const char *path;
    bool found;
};

class FileServicePaths : public FileServiceTest, public testing::WithParamInterface<PathCase> {};

// Compares only found or not found, so a refused path and a missing one count the same here; the
// exact codes are checked by the tests further down.
TEST_P(FileServicePaths, ResolveInsideTheDrivesOnly)
{
    EXPECT_EQ(fileInfo(GetParam().path) == 0, GetParam().found) << GetParam().path;
}

// ParentInside would end at a file inside the drive and is still refused: it is the ".." that
// counts, not where the path ends. CurrentDrive names no letter and is found on B.
INSTANTIATE_TEST_SUITE_P(
    Paths, FileServicePaths,
    testing::Values(PathCase{"DriveAndFolders", "B:\\MEAS\\M0001\\a.vbf", true},
                    PathCase{"SlashesToo", "B:/MEAS/M0001/a.vbf", true},
                    PathCase{"OtherCase", "b:\\meas\\index.ddt", true},
                    PathCase{"CurrentDrive", "\\MEAS\\INDEX.DDT", true},
                    PathCase{"DriveRoot", "B:\\", true},
                    PathCase{"ParentOfDrive", "B:\\..\\..\\secret.txt", false},
                    PathCase{"ParentInside", "B:\\MEAS\\..\\MEAS\\INDEX.DDT", false},
                    PathCase{"HostPathRefused", "/etc/passwd", false},
                    PathCase{"DriveWithoutFolder", "R:\\x", false},
                    PathCase{"UnknownDrive", "Q:\\", false}),
    [](const testing::TestParamInfo<PathCase> &info) { return std::string(info.param.name); });

TEST_F(FileServiceTest, DriveListKeepsDescriptionsTypesAndIcons)
{
    Packet reply = service->Handle(Packet(PtDriveList));
    std::vector<std::string> rows;
    // The reply carries no count of drives, so rows are read until the data runs out; the four
    // fields must be taken in exactly this order.
    while (reply.HasMoreData()) {
        int32_t number = 0, icon = 0;
        uint32_t type = 0;
        std::string description;
        reply >> number >> description >> type >> icon;
        rows.push_back(std::to_string(number) + description + std::to_string(type) + std::to_string(icon));
    }
    // Drive numbers count from A as 0, so B is 1 and R is 17. The fields are joined without
    // separators: 1, "FLOPPY (B:)", type 2 and icon 1 give "1FLOPPY (B:)21".
    EXPECT_EQ(rows, (std::vector<std::string>{"1FLOPPY (B:)21", "17Remote (R:)45"}));
}

TEST_F(FileServiceTest, ARenameNeverReplacesAnExistingEntry)
{
    Packet p(PtRename);
    // Source and target both exist, so a plain rename() would silently replace INDEX.DDT; its
    // content is read afterwards to show that it did not.
    p << "B:\\MEAS\\M0001\\a.vbf" << "B:\\MEAS\\INDEX.DDT";
    EXPECT_EQ(static_cast<int32_t>(errorOf(p)), ErrExists);
    EXPECT_EQ(TempTree::read(tree.path("inst/B/MEAS/INDEX.DDT")), "catalogue");
    Packet outside(PtRename);
    // The source is valid here, which leaves the ".." in the target as the reason for the refusal.
    outside << "B:\\MEAS\\INDEX.DDT" << "B:\\..\\stolen";
    EXPECT_EQ(static_cast<int32_t>(errorOf(outside)), ErrInvalidName);
}

TEST_F(FileServiceTest, AFileAppearsUnderItsNameOnlyWhenCommitted)
{
    // Opens a file of four bytes, writes them all and leaves it open, returning the handle. What
    // becomes of the file then depends only on how it is closed.
    auto open = [&](const char *path) {
        Packet p(PtOpenWrite);
        p << path << uint64_t(4) << int64_t(1000000000);
        Packet reply = service->Handle(p);
        uint32_t error = 1, handle = 0;
        reply >> error >> handle;
        EXPECT_EQ(error, 0u);
        Packet w(PtWriteBlock);
        w << handle << uint64_t(0);
        w.WriteBytes("data", 4);
        EXPECT_EQ(errorOf(w), 0u);
        return handle;
    };
    uint32_t committed = open("B:\\MEAS\\new.bin");
    // The handle is dropped on purpose: nothing closes this file until the service itself goes.
    open("B:\\MEAS\\dropped.bin");
    // All four bytes are written by now, yet the name must not exist before the close.
    EXPECT_EQ(fileInfo("B:\\MEAS\\new.bin"), static_cast<uint32_t>(ErrNotFound));
    Packet close(PtCloseFile);
    // The flag after the handle tells whether to keep the file: true puts it under its final name,
    // false, as in later tests, discards it.
    close << committed << true;
    EXPECT_EQ(errorOf(close), 0u);
    EXPECT_EQ(TempTree::read(tree.path("inst/B/MEAS/new.bin")), "data");
    service.reset(); // the link ends with dropped.bin still open
    // The listing would also show a leftover temporary file, so it proves that dropped.bin left
    // nothing under either name.
    EXPECT_EQ(tree.list("inst/B/MEAS"), (std::vector<std::string>{"INDEX.DDT", "M0001", "new.bin"}));
}

TEST_F(FileServiceTest, AFileIsSeenUnderItsTemporaryNameOnlyWhileItIsWrittenInParts)
{
    struct Case {
        const char *what;
        uint64_t size;
        size_t written; // bytes written before the folder is looked at
        size_t seen;    // its entries then
    };
    // Two bytes of four leave an entry, four of four leave none, so a small file shows a temporary
    // name only while it is incomplete. By announced size the border is 1 MiB: 1048576 bytes open
    // without an entry, while 1048577 show one at once, before anything is written.
    const Case cases[] = {
        {"a small file not written yet", 4, 0, 0},
        {"a small file written in part", 4, 2, 1},
        {"a small file written whole", 4, 4, 0},
        {"a file of one block", 1024 * 1024, 0, 0},
        {"a file longer than one block", 1024 * 1024 + 1, 0, 1},
    };
    ::mkdir(tree.path("inst/B/NEW").c_str(), 0777);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Packet p(PtOpenWrite);
        p << "B:\\NEW\\file.bin" << c.size << int64_t(1000000000);
        Packet reply = service->Handle(p);
        uint32_t error = 1, handle = 0;
        reply >> error >> handle;
        ASSERT_EQ(error, 0u);
        // With nothing to write no request is sent at all, so those cases look at the folder right
        // after the open.
        if (c.written > 0) {
            Packet w(PtWriteBlock);
            w << handle << uint64_t(0);
            w.WriteBytes("data", c.written);
            EXPECT_EQ(errorOf(w), 0u);
        }
        const std::vector<std::string> seen = tree.list("inst/B/NEW");
        EXPECT_EQ(seen.size(), c.seen);
        for (const std::string &name : seen)
            EXPECT_EQ(name.rfind(".quaypart-", 0), 0u) << name;
        Packet close(PtCloseFile);
        // Closed without keeping it, the file must take its temporary entry along; the next case
        // counts entries in the same folder and needs it empty.
        close << handle << false;
        EXPECT_EQ(errorOf(close), 0u);
        EXPECT_TRUE(tree.list("inst/B/NEW").empty());
    }
}

TEST_F(FileServiceTest, RequestsThatDoNotFitAreRefused)
{
    // The length is given because the bytes contain zeros, at which a string made from the pointer
    // alone would end.
    Packet truncated = Packet::FromWire(PtFileInfo, 1, std::string("\xFF\xFF\x00\x00", 4));
    EXPECT_EQ(static_cast<int32_t>(errorOf(truncated)), ErrBadRequest);
    Packet open(PtOpenRead);
    open << "B:\\MEAS\\INDEX.DDT";
    Packet opened = service->Handle(open);
    uint32_t error = 1, handle = 0;
    opened >> error >> handle;
    Packet huge(PtReadBlock);
    // The handle is a valid one, so the refusal is due to the length, 2147483647 bytes, which must
    // be turned down rather than allocated.
    huge << handle << uint64_t(0) << uint32_t(0x7FFFFFFF);
    EXPECT_EQ(static_cast<int32_t>(errorOf(huge)), ErrBadRequest);
    EXPECT_EQ(static_cast<int32_t>(errorOf(Packet(999))), ErrBadRequest);
}

TEST_F(FileServiceTest, OnlyRegularFilesAreOpenedForReading)
{
    // A named pipe nobody writes to would block the serving thread for good; a device never ends.
    ASSERT_EQ(::mkfifo(tree.path("inst/B/MEAS/pipe.vbf").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", tree.path("inst/B/MEAS/zero.vbf").c_str()), 0);
    for (const char *path : {"B:\\MEAS\\pipe.vbf", "B:\\MEAS\\zero.vbf", "B:\\MEAS\\M0001"}) {
        Packet open(PtOpenRead);
        open << path;
        EXPECT_NE(errorOf(open), 0u) << path;
    }
    // An ordinary file opened last shows that the refusals above have not left the service stuck.
    Packet open(PtOpenRead);
    open << "B:\\MEAS\\INDEX.DDT";
    EXPECT_EQ(errorOf(open), 0u);
}

// A file opened for reading may be reached through links that stay in the drive, however they
// are written, and under another case; a link that leads out of the drive is refused.
TEST_F(FileServiceTest, FilesAreReadThroughLinksThatStayInTheDriveOnly)
{
    ASSERT_EQ(::symlink("INDEX.DDT", tree.path("inst/B/MEAS/beside").c_str()), 0);
    // A relative target starts at the folder holding the link: from M0001 one step up is MEAS, so
    // this reaches MEAS/INDEX.DDT.
    ASSERT_EQ(::symlink("../INDEX.DDT", tree.path("inst/B/MEAS/M0001/up").c_str()), 0);
    ASSERT_EQ(::symlink(tree.path("inst/B/MEAS/INDEX.DDT").c_str(), tree.path("inst/B/MEAS/absolute").c_str()), 0);
    ASSERT_EQ(::symlink("MEAS", tree.path("inst/B/alias").c_str()), 0);
    // Four steps up from M0001 pass MEAS, B and inst and end at the top of the tree, where
    // secret.txt does exist. The refusal is therefore not just a target that is missing.
    ASSERT_EQ(::symlink("../../../../secret.txt", tree.path("inst/B/MEAS/M0001/climb").c_str()), 0);
    ASSERT_EQ(::symlink(tree.path("secret.txt").c_str(), tree.path("inst/B/MEAS/out").c_str()), 0);
    // Out of the drive's folder and back into it: refused all the same, as is any absolute link.
    ASSERT_EQ(::symlink("../../B/MEAS/INDEX.DDT", tree.path("inst/B/MEAS/around").c_str()), 0);
    struct Case {
        const char *path;
        int32_t error;
        const char *name; // in the reply
        const char *bytes;
    };
    // The name in the reply is that of the entry asked for, not of the link's target: "beside"
    // stays "beside" though its bytes are INDEX.DDT's. It has the case stored on disk, so A.VBF
    // comes back as a.vbf.
    const Case cases[] = {
        {"B:\\MEAS\\M0001\\a.vbf", ErrOk, "a.vbf", "measurement"},
        {"B:\\meas\\m0001\\A.VBF", ErrOk, "a.vbf", "measurement"},
        {"B:\\MEAS\\beside", ErrOk, "beside", "catalogue"},
        {"B:\\MEAS\\M0001\\up", ErrOk, "up", "catalogue"},
        {"B:\\MEAS\\absolute", ErrInvalidName, "", ""},
        {"B:\\MEAS\\around", ErrInvalidName, "", ""},
        {"B:\\alias\\M0001\\a.vbf", ErrOk, "a.vbf", "measurement"},
        {"B:\\MEAS\\M0001\\climb", ErrInvalidName, "", ""},
        {"B:\\MEAS\\out", ErrInvalidName, "", ""},
        {"B:\\MEAS\\M0001\\none.vbf", ErrNotFound, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        Packet open(PtOpenRead);
        // The number after the path asks for the first bytes along with the open. The files here
        // have 9 and 11 bytes, so 1024 covers them whole and no PtReadBlock is needed.
        open << c.path << uint32_t(1024);
        Packet reply = service->Handle(open);
        uint32_t error = 1, handle = 0;
        reply >> error >> handle;
        EXPECT_EQ(static_cast<int32_t>(error), c.error);
        if (error != 0)
            continue;
        FileInfo info;
        const char *bytes = nullptr;
        size_t size = 0;
        // The file's details come before its bytes in the reply, so they have to be read first
        // even by a caller who wants the bytes alone.
        ASSERT_TRUE(ReadFileInfoFromPacket(reply, info, true));
        ASSERT_TRUE(reply.ReadBytes(bytes, size));
        EXPECT_EQ(info.FileName(true), c.name);
        EXPECT_EQ(std::string(bytes, size), c.bytes);
        Packet close(PtCloseFile);
        close << handle << false;
        EXPECT_EQ(errorOf(close), 0u);
    }
}

} // namespace

// A drive without room for a file is told as such, not as some input/output error: at the open
// (which names the size) and at a write that finds the disk full.
TEST_F(FileServiceTest, AFullDiskIsReportedAsNoSpace)
{
    const std::string drive = tree.mkdir("small/C");
    // The steps count their failures instead of using EXPECT, because the returned number is what
    // comes back from OnASmallDisk; 0 means that each step gave the code it should.
    const int result = OnASmallDisk(drive, "64k", [&] {
        FileService small({Drive{'C', drive, "Local Disk (C:)", DtFixed, 0}}, false);
        // The handle is read only for requests that return one; a write's reply is used for its
        // error alone.
        auto call = [&](Packet request, uint32_t *handle = nullptr) {
            Packet reply = small.Handle(request);
            uint32_t error = 0;
            reply >> error;
            if (handle)
                reply >> *handle;
            return static_cast<int32_t>(error);
        };
        auto openWrite = [&](const std::string &path, uint64_t size, uint32_t &handle) {
            Packet p(PtOpenWrite);
            p << path << size << int64_t(0);
            return call(p, &handle);
        };
        int failures = 0;
        uint32_t big = 0, first = 0, second = 0;
        // 1 MiB can never fit on a 64 KB disk, and the open already knows the size, so it is
        // refused before any data is sent.
        failures += openWrite("C:\\big.bin", 1024 * 1024, big) != ErrNoSpace;
        // Each fits on its own; together they do not.
        failures += openWrite("C:\\a.bin", 40 * 1024, first) != ErrOk;
        // Still accepted, as an open does not count what other open files are going to need: 40 KB
        // fits the disk while nothing has been written.
        failures += openWrite("C:\\b.bin", 40 * 1024, second) != ErrOk;
        const std::string block(40 * 1024, 'x');
        Packet a(PtWriteBlock);
        a << first << uint64_t(0);
        a.WriteBytes(block.data(), block.size());
        failures += call(a) != ErrOk;
        Packet b(PtWriteBlock);
        b << second << uint64_t(0);
        b.WriteBytes(block.data(), block.size());
        // The first file's 40 KB leave at most 24 of the 64, so the second 40 KB cannot be stored
        // and the write itself has to report the lack of space.
        failures += call(b) != ErrNoSpace;
        return failures;
    });
    if (result == kNoSmallDisk)
        GTEST_SKIP() << "no mount namespace can be made here";
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ErrorText(ErrNoSpace), "No space left on device");
}

namespace {

/// Takes from this process (in a child made for the purpose) the rights by which root reads,
/// writes and enters what its modes forbid, so that the modes count as for any user.
bool dropFileOverrides()
{
    // The raw calls are used with version 3 of the header, which spreads the capabilities over two
    // 32-bit elements; that is why data has two. The 0 means the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
        // The quotient picks the element and the remainder the bit: CAP_FOWNER is 3, so it is bit
        // 3 of element 0.
        data[cap / 32].effective &= ~(1u << (cap % 32));
        // Cleared here as well, so that the right cannot be taken back. The kernel refuses an
        // effective right that is not permitted, so clearing this set alone would make capset
        // fail.
        data[cap / 32].permitted &= ~(1u << (cap % 32));
    }
    return syscall(SYS_capset, &header, data) == 0;
}

struct FailureCase {
    const char *what;
    Packet request;
    const char *text; // what the error says
};

} // namespace

// Each failure names its own reason: a file the server may not read is no input/output error,
// and a named pipe or a folder opened for reading is there, only not a file to read.
TEST_F(FileServiceTest, EachFailureSaysItsOwnReason)
{
    tree.write("inst/B/MEAS/locked.vbf", "secret");
    ASSERT_EQ(::chmod(tree.path("inst/B/MEAS/locked.vbf").c_str(), 0), 0);
    ASSERT_EQ(::mkfifo(tree.path("inst/B/MEAS/pipe.vbf").c_str(), 0600), 0);
    // The file is made before its folder is closed; with mode 0 an ordinary user could not create
    // it afterwards.
    tree.write("inst/B/SHUT/inside.vbf", "behind a closed folder");
    ASSERT_EQ(::chmod(tree.path("inst/B/SHUT").c_str(), 0), 0);
    tree.write("inst/B/KEPT/old.vbf", "in a folder that may not change");
    // 0555 still lets the folder be entered and listed, so it is the change to its entries that
    // fails, not finding the path.
    ASSERT_EQ(::chmod(tree.path("inst/B/KEPT").c_str(), 0555), 0);
    auto request = [](uint16_t type, const std::string &path) {
        Packet p(type);
        p << path;
        return p;
    };
    // These three requests need more fields than the path, added in the order their type expects;
    // the others are complete as request returns them.
    Packet info = request(PtFileInfo, "B:\\SHUT\\inside.vbf");
    info << true;
    Packet write = request(PtOpenWrite, "B:\\KEPT\\new.vbf");
    write << uint64_t(4) << int64_t(0);
    Packet list = request(PtListPath, "B:\\SHUT");
    list << uint32_t(0);
    const std::vector<FailureCase> cases = {
        {"a file it may not read", request(PtOpenRead, "B:\\MEAS\\locked.vbf"), "Permission denied"},
        {"a named pipe", request(PtOpenRead, "B:\\MEAS\\pipe.vbf"), "Not a regular file"},
        {"a folder opened for reading", request(PtOpenRead, "B:\\MEAS\\M0001"), "Not a regular file"},
        {"a file that is not there", request(PtOpenRead, "B:\\MEAS\\gone.vbf"), "File not found"},
        {"a file in a folder it may not enter", info, "Permission denied"},
        {"a folder it may not list", list, "Permission denied"},
        {"a new file in a folder it may not change", write, "Permission denied"},
        {"a file removed from a folder it may not change", request(PtRemoveFile, "B:\\KEPT\\old.vbf"),
         "Permission denied"},
    };
    // The requests are answered in a child without root's rights over files; it sends back
    // each error code.
    int codes[2];
    // Carries the codes from child to parent, as memory written by the child after the fork is not
    // seen here.
    ASSERT_EQ(::pipe(codes), 0);
    const pid_t child = fork();
    if (child == 0) {
        ::close(codes[0]);
        // 77 is an exit status of this test's own, which the parent below turns into a skip; 1 is
        // a failed write to the pipe.
        if (!dropFileOverrides())
            _exit(77);
        FileService service(DrivesFromRoot(tree.path("inst")), false);
        for (const FailureCase &c : cases) {
            Packet reply = service.Handle(c.request);
            uint32_t error = 0;
            reply >> error;
            if (::write(codes[1], &error, sizeof error) != sizeof error)
                _exit(1);
        }
        // _exit, not return: the child must not carry on as a second test run, nor run the
        // destructors that would remove the tree the parent still uses.
        _exit(0);
    }
    ::close(codes[1]);
    std::vector<int32_t> errors;
    // Reads one code at a time until end of file. That comes only when no write end is open any
    // more, so the parent has to close its own before this loop or it would wait for ever.
    for (uint32_t error = 0; ::read(codes[0], &error, sizeof error) == sizeof error;)
        errors.push_back(static_cast<int32_t>(error));
    ::close(codes[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ::chmod(tree.path("inst/B/SHUT").c_str(), 0755);
    ::chmod(tree.path("inst/B/KEPT").c_str(), 0755);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "the rights over files cannot be dropped here";
    // A child that stopped early sends fewer codes; the assert keeps the loop below from reading
    // past the end of errors.
    ASSERT_EQ(errors.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(ErrorText(errors[i]), cases[i].text) << cases[i].what;
    // Neither request changed the folder: new.vbf was not made, under a temporary name or its own,
    // and old.vbf was not removed.
    EXPECT_EQ(tree.list("inst/B/KEPT"), std::vector<std::string>{"old.vbf"});
}

namespace {

// The walk used where the kernel has no openat2 resolves every path as openat2 with
// RESOLVE_BENEATH does: links inside the folder are followed, any that leads out of it (an
// absolute one, one that climbs above it, one that leaves and comes back) is refused.
TEST(BeneathWalk, ResolvesEveryLinkAsTheKernelDoes)
{
    TempTree tree;
    tree.write("outside.txt", "outside");
    tree.write("root/d/f", "file");
    const std::string root = tree.path("root");
    // Targets count from the folder holding the link. "root/d/up" goes up to root and down to d/f,
    // never leaving root; "root/around" ends at the same file but steps above root on the way, and
    // so must fail.
    const std::pair<const char *, const char *> links[] = {
        {"root/in", "d/f"},          {"root/d/up", "../d/f"},      {"root/dirlink", "d"},
        {"root/climb", "../outside.txt"}, {"root/around", "../root/d/f"}, {"root/loop1", "loop2"},
        {"root/loop2", "loop1"},     {"root/dangling", "nothere"},
    };
    for (const auto &[at, target] : links)
        ASSERT_EQ(::symlink(target, tree.path(at).c_str()), 0) << at;
    ASSERT_EQ(::symlink(tree.path("root/d/f").c_str(), tree.path("root/absolute").c_str()), 0);
    ASSERT_EQ(::symlink("/proc/self/root/etc/hostname", tree.path("root/magic").c_str()), 0);
    // O_PATH gives a descriptor that serves as a starting point for lookups without opening the
    // folder for reading.
    const int base = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(base, 0);
    struct Case {
        const char *path;
        int flags;
        const char *opens; // the entry it opens, below root ("." the folder); null: refused
        int error;         // then, with this errno (EXDEV or ELOOP both mean "leads out")
    };
    // ".." is judged by depth: "d/.." goes down one and back to root itself, which is allowed,
    // while ".." alone would go above it. A refusal for leaving differs from a target that is
    // missing (ENOENT) or no folder (ENOTDIR).
    const Case cases[] = {
        {"d/f", O_RDONLY, "d/f", 0},
        {"in", O_RDONLY, "d/f", 0},
        {"d/up", O_RDONLY, "d/f", 0},
        {"dirlink/up", O_PATH, "d/f", 0},
        {"dirlink", O_PATH | O_DIRECTORY, "d", 0},
        {".", O_PATH, ".", 0},
        {"d/..", O_RDONLY | O_DIRECTORY, ".", 0},
        {"d/f", O_RDONLY | O_DIRECTORY, nullptr, ENOTDIR},
        {"d/f/x", O_PATH, nullptr, ENOTDIR},
        {"dangling", O_RDONLY, nullptr, ENOENT},
        {"climb", O_RDONLY, nullptr, EXDEV},
        {"around", O_RDONLY, nullptr, EXDEV},
        {"absolute", O_RDONLY, nullptr, EXDEV},
        {"magic", O_RDONLY, nullptr, EXDEV},
        {"..", O_PATH, nullptr, EXDEV},
        {"loop1", O_RDONLY, nullptr, ELOOP},
    };
    auto inodeOf = [&](const char *relative) {
        struct stat st {};
        ::fstatat(base, relative, &st, 0);
        return st.st_ino;
    };
    using Open = int (*)(int, const std::string &, int);
    // Both functions go through the same table, so the walk and the usual way in cannot drift
    // apart without a case failing.
    const std::pair<const char *, Open> ways[] = {{"walk", &pathwalk::OpenWalkingBeneath},
                                                  {"openBeneath", &pathwalk::OpenBeneath}};
    for (const auto &[way, open] : ways) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(way) + ": " + c.path);
            errno = 0;
            const int fd = open(base, c.path, c.flags);
            // Kept at once, since the checks and messages that follow may make calls that change
            // errno.
            const int error = errno;
            if (c.opens) {
                ASSERT_GE(fd, 0) << std::strerror(error);
                struct stat st {};
                ASSERT_EQ(::fstat(fd, &st), 0);
                // The same inode shows which file was reached: "in" and "d/up" must both give that
                // of d/f, not that of a link.
                EXPECT_EQ(st.st_ino, inodeOf(c.opens));
                ::close(fd);
            } else {
                EXPECT_LT(fd, 0);
                // An open that wrongly succeeded has already failed the check above; its
                // descriptor is closed so that it does not stay open for the remaining cases.
                if (fd >= 0)
                    ::close(fd);
                // The kernel tells a /proc link apart (ELOOP); both mean the path leads out.
                EXPECT_TRUE(error == c.error || (leavesFolder(c.error) && leavesFolder(error)))
                    << std::strerror(error);
            }
        }
    }
    ::close(base);
}

} // namespace
