// quayfsd against a local user who may write in one of its served folders and swaps a folder
// on a request's path for a link to a folder outside the drive, once or in a loop while requests
// come: nothing outside the drive is ever read, made, replaced or removed.

#include "quayfsdhostile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <grp.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace Quaylink;
using namespace vexhaul::test;

namespace {

constexpr uid_t kNobody = 65534;
const std::string kOutsideBytes = "CANARY-OUTSIDE-THE-DRIVE";

class QuayfsdSwaps : public QuayfsdHostile {
protected:
    void SetUp() override
    {
        QuayfsdHostile::SetUp();
        // The folder C:\in (its user's) and, beside it, in.swap: a link to a folder outside
        // the drive that holds files of the same names, and one only it has.
        tree.write("inst/C/in/data.txt", "inside");
        tree.write("walled/data.txt", kOutsideBytes);
        for (const char *name : {"victim.txt", "victim2.txt", "dir/x", "walled-only.txt"})
            tree.write(std::string("walled/") + name, kOutsideBytes);
        ASSERT_EQ(::symlink(tree.path("walled").c_str(), tree.path("inst/C/in.swap").c_str()), 0);
        walled = snapshot();
        real = ::open(tree.path("inst/C/in").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(real, 0);
    }
    void TearDown() override
    {
        if (real >= 0)
            ::close(real);
    }

    /// Every file below the outside folder with its bytes.
    std::map<std::string, std::string> snapshot() const
    {
        std::map<std::string, std::string> files;
        for (const std::string &name : TempTree::files(tree.path("walled")))
            files[name] = TempTree::read(tree.path("walled/" + name));
        for (const std::string &name : tree.list("walled"))
            files["entry " + name];
        return files;
    }

    /// The entries of the outside folder, with the size of each file.
    std::string outsideNames() const
    {
        std::string text;
        for (const auto &[name, bytes] : snapshot())
            text += name + (name.rfind("entry ", 0) == 0 ? "" : " (" + std::to_string(bytes.size()) + " bytes)") + "; ";
        return text;
    }

    /// Swaps C:\in and the link beside it.
    void swap() const
    {
        ASSERT_EQ(::renameat2(AT_FDCWD, tree.path("inst/C/in").c_str(), AT_FDCWD, tree.path("inst/C/in.swap").c_str(),
                              RENAME_EXCHANGE),
                  0);
    }

    uint32_t openWrite(RawClient &client, const std::string &path, uint64_t size)
    {
        Packet p(PtOpenWrite, PacketSize::Medium);
        p << path << size << int64_t(0);
        Packet reply = client.ask(p);
        uint32_t error = 1, handle = 0;
        reply >> error >> handle;
        return error == 0 ? handle : 0u;
    }
    int32_t writeBlock(RawClient &client, uint32_t handle, uint64_t offset, const std::string &data)
    {
        Packet p(PtWriteBlock, PacketSize::Large);
        p << handle << offset;
        p.WriteBytes(data.data(), data.size());
        return static_cast<int32_t>(client.error(p));
    }
    int32_t closeFile(RawClient &client, uint32_t handle, bool commit)
    {
        Packet p(PtCloseFile);
        p << handle << commit;
        return static_cast<int32_t>(client.error(p));
    }

    std::map<std::string, std::string> walled;
    int real = -1; ///< C:\in's real folder, wherever it is renamed to
};

// A file opened for writing lands in the folder it was opened in, or nowhere: the folder swapped
// for a link between the open and the commit (a small file named at its commit, one named at its
// first write, a large one named at its open) sends it nowhere else.
TEST_F(QuayfsdSwaps, ACommittedFileLandsInTheFolderItWasOpenedIn)
{
    Daemon daemon(tree.path("inst"), socket);
    RawClient client(socket);
    struct Case {
        const char *what;
        std::vector<std::string> blocks;
    };
    const std::string mebibyte(1024 * 1024, 'L');
    const Case cases[] = {
        {"whole in one block", {"evil!"}},
        {"in two blocks", {"evil!", "more!"}},
        {"larger than a block", {mebibyte, "tail"}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "evil" + std::to_string(++n) + ".sh";
        std::string whole;
        for (const std::string &b : c.blocks)
            whole += b;
        const uint32_t handle = openWrite(client, "C:\\in\\" + name, whole.size());
        ASSERT_NE(handle, 0u);
        ASSERT_EQ(writeBlock(client, handle, 0, c.blocks[0]), ErrOk);
        swap();
        uint64_t offset = c.blocks[0].size();
        for (size_t i = 1; i < c.blocks.size(); ++i) {
            EXPECT_EQ(writeBlock(client, handle, offset, c.blocks[i]), ErrOk);
            offset += c.blocks[i].size();
        }
        EXPECT_EQ(closeFile(client, handle, true), ErrOk);
        swap();
        EXPECT_TRUE(TempTree::read(tree.path("inst/C/in/" + name)) == whole) << "the file is in C:\\in";
        EXPECT_TRUE(snapshot() == walled) << "nothing made or replaced outside the drive: " << outsideNames();
    }
    EXPECT_TRUE(daemon.running());
}

// Every request on a path while a user swaps a folder on it for a link out of the drive, in a
// loop: what it reads, makes, renames or removes is inside the drive, or it fails.
TEST_F(QuayfsdSwaps, AFolderSwappedForALinkInALoopLeadsNowhereOutside)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the swapping user must be another, unprivileged one, and switching users needs root";
    // C:\ and C:\in are the user's: the served drive's folder is one it may write in.
    ASSERT_EQ(::chmod(tree.root().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(tree.path("inst").c_str(), 0755), 0);
    ASSERT_EQ(::chown(tree.path("inst/C").c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown(tree.path("inst/C/in").c_str(), kNobody, kNobody), 0);
    Daemon daemon(tree.path("inst"), socket);
    RawClient client(socket);
    ASSERT_TRUE(client.connected());

    const std::string in = tree.path("inst/C/in"), beside = tree.path("inst/C/in.swap");
    const pid_t swapper = ::fork();
    if (swapper == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(1);
        for (;;)
            ::renameat2(AT_FDCWD, in.c_str(), AT_FDCWD, beside.c_str(), RENAME_EXCHANGE);
    }
    ASSERT_GT(swapper, 0);
    const int folderC = ::open(tree.path("inst/C").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    auto put = [&](const char *name) {
        const int fd = ::openat(real, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            (void)!::write(fd, "in", 2);
            ::close(fd);
        }
    };
    int reads = 0, outsideReads = 0, outsideInfos = 0, outsideListings = 0, rounds = 0;
    const auto until = Clock::now() + std::chrono::seconds(3);
    for (; Clock::now() < until; ++rounds) {
        // Read, and the file information.
        Packet open(PtOpenRead, PacketSize::Medium);
        open << "C:\\in\\data.txt" << uint32_t(64);
        Packet opened = client.ask(open);
        uint32_t error = 1, handle = 0;
        opened >> error >> handle;
        if (error == 0) {
            ++reads;
            FileInfo info;
            const char *bytes = nullptr;
            size_t size = 0;
            if (ReadFileInfoFromPacket(opened, info, true) && opened.ReadBytes(bytes, size))
                outsideReads += std::string(bytes, size) == kOutsideBytes;
            closeFile(client, handle, false);
        }
        Packet info(PtFileInfo, PacketSize::Medium);
        info << "C:\\in\\data.txt" << true;
        Packet described = client.ask(info);
        described >> error;
        FileInfo infoOf;
        bool full = false;
        described >> full;
        if (error == 0 && ReadFileInfoFromPacket(described, infoOf, true))
            outsideInfos += infoOf.FileSize() == kOutsideBytes.size();
        // Listing.
        Packet list(PtListPath, PacketSize::Medium);
        list << "C:\\in" << uint32_t(0);
        Packet listed = client.ask(list);
        uint32_t count = 0;
        bool more = false;
        listed >> error >> count >> more;
        for (uint32_t i = 0; error == 0 && i < count; ++i) {
            FileInfo entry;
            if (!ReadFileInfoFromPacket(listed, entry, true))
                break;
            outsideListings += entry.FileName(true) == "walled-only.txt";
        }
        // A file written whole, one named at its first write.
        const std::string name = "new" + std::to_string(rounds % 4) + ".txt";
        if (uint32_t h = openWrite(client, "C:\\in\\" + name, 4)) {
            writeBlock(client, h, 0, "ne");
            writeBlock(client, h, 2, "w!");
            closeFile(client, h, true);
        }
        if (uint32_t h = openWrite(client, "C:\\in\\whole.txt", 4)) {
            writeBlock(client, h, 0, "new!");
            closeFile(client, h, true);
        }
        // Removed, made, renamed out of and into the folder; put back inside for the next round.
        put("victim.txt");
        client.error(request(PtRemoveFile, "C:\\in\\victim.txt"));
        ::mkdirat(real, "dir", 0755);
        Packet removeDir(PtRemoveDirectory, PacketSize::Medium);
        removeDir << "C:\\in\\dir" << true;
        client.error(removeDir);
        client.error(request(PtMakeDirectory, "C:\\in\\made"));
        ::unlinkat(real, "made", AT_REMOVEDIR);
        put("victim2.txt");
        Packet out(PtRename, PacketSize::Medium);
        out << "C:\\in\\victim2.txt"
            << "C:\\moved.txt";
        client.error(out);
        ::unlinkat(folderC, "moved.txt", 0);
        ::unlinkat(folderC, "planted.txt", 0);
        const int planted = ::openat(folderC, "planted.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (planted >= 0)
            ::close(planted);
        Packet into(PtRename, PacketSize::Medium);
        into << "C:\\planted.txt"
             << "C:\\in\\planted.txt";
        client.error(into);
        ::unlinkat(real, "planted.txt", 0);
    }
    ::kill(swapper, SIGKILL);
    ::waitpid(swapper, nullptr, 0);
    if (folderC >= 0)
        ::close(folderC);
    EXPECT_GT(reads, 0) << "of " << rounds << " rounds";
    EXPECT_EQ(outsideReads, 0) << "of " << reads << " reads";
    EXPECT_EQ(outsideInfos, 0);
    EXPECT_EQ(outsideListings, 0);
    EXPECT_TRUE(snapshot() == walled) << "nothing made, replaced or removed outside the drive, in " << rounds
                                      << " rounds: " << outsideNames();
    EXPECT_TRUE(daemon.running());
}

} // namespace
