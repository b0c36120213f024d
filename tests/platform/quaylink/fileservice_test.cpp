// The serving side on its own: paths that must not reach outside a drive, renames that must not
// replace, and files written only under their final name once complete.

#include "quaylinktest.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Quaylink;
using vexhaul::test::TempTree;

namespace {

class FileServiceTest : public testing::Test {
protected:
    void SetUp() override
    {
        tree.write("secret.txt", "outside every drive");
        tree.write("inst/drives.txt", "B;FLOPPY (B:);2;1\nR;Remote (R:);4;5\n");
        tree.write("inst/B/MEAS/INDEX.DDT", "catalogue");
        tree.write("inst/B/MEAS/M0001/a.vbf", "measurement");
        service = std::make_unique<FileService>(DrivesFromRoot(tree.path("inst")), false);
    }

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

    TempTree tree;
    std::unique_ptr<FileService> service;
};

struct PathCase {
    const char *name;
    const char *path;
    bool found;
};

class FileServicePaths : public FileServiceTest, public testing::WithParamInterface<PathCase> {};

TEST_P(FileServicePaths, ResolveInsideTheDrivesOnly)
{
    EXPECT_EQ(fileInfo(GetParam().path) == 0, GetParam().found) << GetParam().path;
}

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
    while (reply.HasMoreData()) {
        int32_t number = 0, icon = 0;
        uint32_t type = 0;
        std::string description;
        reply >> number >> description >> type >> icon;
        rows.push_back(std::to_string(number) + description + std::to_string(type) + std::to_string(icon));
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"1FLOPPY (B:)21", "17Remote (R:)45"}));
}

TEST_F(FileServiceTest, ARenameNeverReplacesAnExistingEntry)
{
    Packet p(PtRename);
    p << "B:\\MEAS\\M0001\\a.vbf" << "B:\\MEAS\\INDEX.DDT";
    EXPECT_EQ(static_cast<int32_t>(errorOf(p)), ErrExists);
    EXPECT_EQ(TempTree::read(tree.path("inst/B/MEAS/INDEX.DDT")), "catalogue");
    Packet outside(PtRename);
    outside << "B:\\MEAS\\INDEX.DDT" << "B:\\..\\stolen";
    EXPECT_EQ(static_cast<int32_t>(errorOf(outside)), ErrInvalidName);
}

TEST_F(FileServiceTest, AFileAppearsUnderItsNameOnlyWhenCommitted)
{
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
    open("B:\\MEAS\\dropped.bin");
    EXPECT_EQ(fileInfo("B:\\MEAS\\new.bin"), static_cast<uint32_t>(ErrNotFound));
    Packet close(PtCloseFile);
    close << committed << true;
    EXPECT_EQ(errorOf(close), 0u);
    EXPECT_EQ(TempTree::read(tree.path("inst/B/MEAS/new.bin")), "data");
    service.reset(); // the link ends with dropped.bin still open
    EXPECT_EQ(tree.list("inst/B/MEAS"), (std::vector<std::string>{"INDEX.DDT", "M0001", "new.bin"}));
}

TEST_F(FileServiceTest, RequestsThatDoNotFitAreRefused)
{
    Packet truncated = Packet::FromWire(PtFileInfo, 1, std::string("\xFF\xFF\x00\x00", 4));
    EXPECT_EQ(static_cast<int32_t>(errorOf(truncated)), ErrBadRequest);
    Packet open(PtOpenRead);
    open << "B:\\MEAS\\INDEX.DDT";
    Packet opened = service->Handle(open);
    uint32_t error = 1, handle = 0;
    opened >> error >> handle;
    Packet huge(PtReadBlock);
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
    Packet open(PtOpenRead);
    open << "B:\\MEAS\\INDEX.DDT";
    EXPECT_EQ(errorOf(open), 0u);
}

} // namespace

namespace {

/// Runs @p body in a child process with a mount namespace of its own, in which a tmpfs of 64 KiB
/// is mounted at @p folder. The body's result is the child's exit code (0: passed); 77 when no
/// such namespace can be made here.
int onASmallDisk(const std::string &folder, const std::function<int()> &body)
{
    const pid_t child = fork();
    if (child == 0) {
        const uid_t uid = getuid();
        const gid_t gid = getgid();
        if (unshare(CLONE_NEWNS) != 0) {
            // Without the right to it: as the root of a user namespace of one's own.
            if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                _exit(77);
            auto put = [](const char *path, const std::string &text) {
                const int fd = open(path, O_WRONLY | O_CLOEXEC);
                (void)!write(fd, text.data(), text.size());
                close(fd);
            };
            put("/proc/self/setgroups", "deny");
            put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
            put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
        }
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("none", folder.c_str(), "tmpfs", 0, "size=64k") != 0)
            _exit(77);
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

} // namespace

// A drive without room for a file is told as such, not as some input/output error: at the open
// (which names the size) and at a write that finds the disk full.
TEST_F(FileServiceTest, AFullDiskIsReportedAsNoSpace)
{
    const std::string drive = tree.mkdir("small/C");
    const int result = onASmallDisk(drive, [&] {
        FileService small({Drive{'C', drive, "Local Disk (C:)", DtFixed, 0}}, false);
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
        failures += openWrite("C:\\big.bin", 1024 * 1024, big) != ErrNoSpace;
        // Each fits on its own; together they do not.
        failures += openWrite("C:\\a.bin", 40 * 1024, first) != ErrOk;
        failures += openWrite("C:\\b.bin", 40 * 1024, second) != ErrOk;
        const std::string block(40 * 1024, 'x');
        Packet a(PtWriteBlock);
        a << first << uint64_t(0);
        a.WriteBytes(block.data(), block.size());
        failures += call(a) != ErrOk;
        Packet b(PtWriteBlock);
        b << second << uint64_t(0);
        b.WriteBytes(block.data(), block.size());
        failures += call(b) != ErrNoSpace;
        return failures;
    });
    if (result == 77)
        GTEST_SKIP() << "no mount namespace can be made here";
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ErrorText(ErrNoSpace), "No space left on device");
}
