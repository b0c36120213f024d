// quayfsd against hostile clients on its Unix socket: requests that would crash it, climb out of
// its drives, overfill or misplace files, and clients that hold its descriptors, connections and
// memory; a well-behaved client is served all the while.

#include "quayfsdhostile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Quaylink;
using namespace vexhaul::test;

namespace {

TEST_F(QuayfsdHostile, PathsTooDeepOrTooLongAreRefusedBeforeAnyFileSystemCall)
{
    Daemon daemon(tree.path("inst"), socket);
    RawClient client(socket);
    ASSERT_TRUE(client.connected());
    std::string deep = "C:\\";
    for (int i = 0; i < 45000; ++i)
        deep += "a\\";
    struct Case {
        const char *what;
        std::string path;
        int32_t error;
    };
    const Case cases[] = {
        {"45,000 parts", deep, ErrInvalidName},
        {"a part longer than a name may be", "C:\\MEAS\\" + std::string(256, 'n'), ErrInvalidName},
        {"longer than a path may be", "C:\\" + std::string(4000, 'p') + "\\" + std::string(200, 'q'),
         ErrInvalidName},
        {"deep within the limits", "C:\\d\\d\\d\\d\\d\\d\\d\\d\\d\\d\\d\\d\\d\\d\\d\\d", ErrOk},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto start = Clock::now();
        EXPECT_EQ(static_cast<int32_t>(client.error(request(PtMakeDirectory, c.path))), c.error);
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
        ASSERT_TRUE(daemon.running());
    }
    EXPECT_EQ(tree.list("inst/C"),
              (std::vector<std::string>{"MEAS", "alias", "d", "inner", "out", "outfile"}));
    EXPECT_EQ(tree.list("inst/C/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d"), std::vector<std::string>{"d"});
}

TEST_F(QuayfsdHostile, DriveRootsAreNeitherRemovedNorRenamed)
{
    Daemon daemon(tree.path("inst"), socket);
    RawClient client(socket);
    auto rename = [](const char *from, const char *to) {
        Packet p(PtRename, PacketSize::Medium);
        p << from << to;
        return p;
    };
    auto removeDir = [](const char *path) {
        Packet p(PtRemoveDirectory, PacketSize::Medium);
        p << path << true;
        return p;
    };
    const std::pair<const char *, Packet> cases[] = {
        {"rename a root into another drive", rename("C:\\", "D:\\moved")},
        {"rename a root named by its drive", rename("C:", "D:\\moved")},
        {"rename onto a root", rename("C:\\MEAS", "D:\\")},
        {"remove a root", removeDir("C:\\")},
        {"remove a root by the current drive", removeDir("\\")},
    };
    for (const auto &[what, p] : cases) {
        SCOPED_TRACE(what);
        EXPECT_EQ(static_cast<int32_t>(client.error(p)), ErrInvalidName);
    }
    EXPECT_EQ(tree.list("inst"), (std::vector<std::string>{"C", "D"}));
    EXPECT_EQ(tree.list("inst/D"), std::vector<std::string>{});
}

TEST_F(QuayfsdHostile, LinksOutOfTheDriveLeadNowhere)
{
    Daemon daemon(tree.path("inst"), socket);
    RawClient client(socket);
    auto withBool = [](uint16_t type, const char *path) {
        Packet p(type, PacketSize::Medium);
        p << path << true;
        return p;
    };
    auto openWrite = [](const char *path) {
        Packet p(PtOpenWrite, PacketSize::Medium);
        p << path << uint64_t(1) << int64_t(0);
        return p;
    };
    auto rename = [](const char *from, const char *to) {
        Packet p(PtRename, PacketSize::Medium);
        p << from << to;
        return p;
    };
    const std::pair<const char *, Packet> refused[] = {
        {"read a linked file", request(PtOpenRead, "C:\\outfile")},
        {"read through a linked folder", request(PtOpenRead, "C:\\out\\secret.txt")},
        {"information through a link", withBool(PtFileInfo, "C:\\out")},
        {"enter a linked folder", request(PtChangeDirectory, "C:\\out")},
        {"write through a linked folder", openWrite("C:\\out\\new.txt")},
        {"make a folder through a link", request(PtMakeDirectory, "C:\\out\\made")},
        {"remove a file through a link", request(PtRemoveFile, "C:\\out\\secret.txt")},
        {"remove a folder through a link", withBool(PtRemoveDirectory, "C:\\out\\sub")},
        {"rename out of a linked folder", rename("C:\\out\\secret.txt", "C:\\stolen.txt")},
        {"rename into a linked folder", rename("C:\\MEAS\\INDEX.DDT", "C:\\out\\planted")},
    };
    for (const auto &[what, p] : refused) {
        SCOPED_TRACE(what);
        EXPECT_EQ(static_cast<int32_t>(client.error(p)), ErrInvalidName);
    }
    EXPECT_EQ(tree.list("outside"), (std::vector<std::string>{"secret.txt", "sub"}));
    EXPECT_EQ(TempTree::read(tree.path("outside/secret.txt")), "secret");

    // A link inside the drive works; listings leave out the links that lead out.
    EXPECT_EQ(client.error(request(PtOpenRead, "C:\\alias\\f.txt")), 0u);
    Packet list(PtListPath, PacketSize::Medium);
    list << "C:\\" << uint32_t(0);
    Packet listed = client.ask(list);
    uint32_t error = 1, count = 0;
    bool more = true;
    listed >> error >> count >> more;
    std::vector<std::string> names;
    for (uint32_t i = 0; i < count; ++i) {
        FileInfo info;
        ASSERT_TRUE(ReadFileInfoFromPacket(listed, info, true));
        names.push_back(info.FileName(true));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"MEAS", "alias", "inner"}));
    // Removing the link itself leaves what it names alone.
    EXPECT_EQ(client.error(request(PtRemoveFile, "C:\\outfile")), 0u);
    EXPECT_EQ(TempTree::read(tree.path("outside/secret.txt")), "secret");
}

TEST_F(QuayfsdHostile, WritesKeepToTheAnnouncedSizeTheirNameAndTheReplacedMode)
{
    tree.write("inst/C/MEAS/kept.bin", "old!");
    ASSERT_EQ(chmod(tree.path("inst/C/MEAS/kept.bin").c_str(), 0640), 0);
    Daemon daemon(tree.path("inst"), socket);
    RawClient client(socket);
    auto open = [&](const std::string &path, uint64_t size) {
        Packet p(PtOpenWrite, PacketSize::Medium);
        p << path << size << int64_t(1000000000);
        Packet reply = client.ask(p);
        uint32_t error = 1, handle = 0;
        reply >> error >> handle;
        return error == 0 ? handle : 0u;
    };
    auto write = [&](uint32_t handle, uint64_t offset, const std::string &data) {
        Packet p(PtWriteBlock, PacketSize::Large);
        p << handle << offset;
        p.WriteBytes(data.data(), data.size());
        return static_cast<int32_t>(client.error(p));
    };
    auto close = [&](uint32_t handle) {
        Packet p(PtCloseFile);
        p << handle << true;
        return static_cast<int32_t>(client.error(p));
    };

    // Announced as 4 bytes: nothing past them, no gap, and no commit short of them.
    uint32_t h = open("C:\\MEAS\\kept.bin", 4);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(write(h, uint64_t(1) << 40, "x"), ErrBadRequest);
    EXPECT_EQ(write(h, 2, "xx"), ErrBadRequest);
    EXPECT_EQ(write(h, 0, "12345"), ErrBadRequest);
    EXPECT_EQ(write(h, 0, "12"), ErrOk);
    EXPECT_EQ(close(h), ErrIo);
    EXPECT_EQ(TempTree::read(tree.path("inst/C/MEAS/kept.bin")), "old!");
    // More than the disk holds is refused when opened.
    EXPECT_EQ(open("C:\\MEAS\\huge.bin", uint64_t(1) << 62), 0u);

    // A whole file replaces the old one and keeps its mode; a new one gets the umask's.
    h = open("C:\\MEAS\\kept.bin", 4);
    EXPECT_EQ(write(h, 0, "new!"), ErrOk);
    EXPECT_EQ(close(h), ErrOk);
    const std::string longName = std::string(250, 'L') + ".bin";
    h = open("C:\\MEAS\\" + longName, 3);
    ASSERT_NE(h, 0u) << "a name as long as the file system allows";
    EXPECT_EQ(write(h, 0, "abc"), ErrOk);
    EXPECT_EQ(close(h), ErrOk);

    EXPECT_EQ(TempTree::read(tree.path("inst/C/MEAS/kept.bin")), "new!");
    EXPECT_EQ(TempTree::read(tree.path("inst/C/MEAS/" + longName)), "abc");
    EXPECT_EQ(tree.list("inst/C/MEAS"), (std::vector<std::string>{"INDEX.DDT", longName, "kept.bin"}));
    mode_t mask = umask(0);
    umask(mask);
    struct stat st;
    ASSERT_EQ(stat(tree.path("inst/C/MEAS/kept.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_EQ(stat(tree.path("inst/C/MEAS/" + longName).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
}

TEST_F(QuayfsdHostile, TheLocalLinkKeepsDriveRootsNamedByTheirPcPaths)
{
    setenv("VEXHAUL_QUAYLINK_DRIVES", tree.path("inst").c_str(), 1);
    PacketHandler handler(nullptr, 1124);
    FileServer server;
    ASSERT_EQ(vexhaul::test::connectAndWait(server, handler, CtLocal, ""), 0);
    unsetenv("VEXHAUL_QUAYLINK_DRIVES");
    auto ask = [&](Packet p) {
        Packet reply = server.Request(p, 5000);
        uint32_t error = 0xFFFFFFFF;
        reply >> error;
        return static_cast<int32_t>(error);
    };
    const std::string root = tree.path("inst/C");
    struct Case {
        const char *what;
        uint16_t type;
        std::string path;
    };
    const Case cases[] = {
        {"remove the drive's folder", PtRemoveDirectory, root},
        {"remove the drive's folder with a trailing slash", PtRemoveDirectory, root + "/"},
        {"remove the folder holding the drives", PtRemoveDirectory, tree.path("inst")},
        {"rename the drive's folder", PtRename, root},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Packet p(c.type, PacketSize::Medium);
        p << c.path;
        if (c.type == PtRename)
            p << tree.path("moved");
        else
            p << true;
        EXPECT_EQ(ask(p), ErrInvalidName);
    }
    EXPECT_EQ(tree.list("inst"), (std::vector<std::string>{"C", "D"}));
    EXPECT_EQ(tree.list("inst/C/MEAS"), std::vector<std::string>{"INDEX.DDT"});
    // Folders below a drive are still the user's to remove.
    Packet below(PtRemoveDirectory, PacketSize::Medium);
    below << root + "/inner" << true;
    EXPECT_EQ(ask(below), ErrOk);
}

TEST_F(QuayfsdHostile, ItTakesOnlyAStaleSocketAndLeavesNoTempFilesWhenTerminated)
{
    tree.write("q.sock", "a file of the user's");
    {
        Daemon refused(tree.path("inst"), socket);
        EXPECT_NE(refused.stop(), 0);
    }
    EXPECT_EQ(TempTree::read(socket), "a file of the user's");
    unlink(socket.c_str());

    Daemon daemon(tree.path("inst"), socket);
    struct stat st;
    ASSERT_EQ(lstat(socket.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    RawClient client(socket);
    Packet open(PtOpenWrite, PacketSize::Medium);
    open << "C:\\MEAS\\partial.bin" << uint64_t(4) << int64_t(0);
    Packet opened = client.ask(open);
    uint32_t error = 1, handle = 0;
    opened >> error >> handle;
    ASSERT_EQ(error, 0u);
    Packet write(PtWriteBlock, PacketSize::Medium);
    write << handle << uint64_t(0);
    write.WriteBytes("pa", 2);
    EXPECT_EQ(client.error(write), 0u);
    EXPECT_EQ(tree.list("inst/C/MEAS").size(), 2u);
    EXPECT_EQ(daemon.stop(), 0);
    EXPECT_EQ(tree.list("inst/C/MEAS"), std::vector<std::string>{"INDEX.DDT"});
    EXPECT_NE(lstat(socket.c_str(), &st), 0);
}

TEST_F(QuayfsdHostile, OutOfDescriptorsItWaitsAndServesAgain)
{
    Daemon daemon(tree.path("inst"), socket, {"--max-clients", "1000"}, 40);
    ASSERT_TRUE(daemon.running());
    {
        // One client's open files use up the daemon's descriptors, so the next connections
        // cannot be accepted for a while.
        RawClient hog(socket);
        std::vector<uint32_t> handles;
        for (int i = 0; i < 64; ++i) {
            Packet opened = hog.ask(request(PtOpenRead, "C:\\MEAS\\INDEX.DDT"));
            uint32_t error = 1, handle = 0;
            opened >> error >> handle;
            if (error != 0)
                break;
            handles.push_back(handle);
        }
        ASSERT_LT(handles.size(), 40u) << "the daemon never ran out of descriptors";
        std::vector<std::unique_ptr<RawClient>> waiting;
        for (int i = 0; i < 20; ++i)
            waiting.push_back(std::make_unique<RawClient>(socket));
        // Out of descriptors for a while with clients queued: the daemon stays up all that time
        // (the time is the point here; a crash ends the watch at once).
        bool up = true;
        for (const auto until = Clock::now() + std::chrono::milliseconds(300); up && Clock::now() < until;) {
            up = daemon.running();
            usleep(10 * 1000);
        }
        EXPECT_TRUE(up);
        EXPECT_TRUE(daemon.running());
    }
    // With the files closed, clients are served again.
    expectServed();
    EXPECT_EQ(daemon.stop(), 0);
}

TEST_F(QuayfsdHostile, ClientsBeyondTheCapAreClosedAtOnce)
{
    Daemon daemon(tree.path("inst"), socket, {"--max-clients", "2"});
    auto first = std::make_unique<RawClient>(socket);
    RawClient second(socket);
    for (RawClient *c : {first.get(), &second})
        EXPECT_FALSE(c->ask(Packet(PtDriveList)).IsNull());
    RawClient third(socket);
    EXPECT_TRUE(third.closedWithin(2000));
    first.reset();
    // Once the daemon has seen the first one go, there is a place again.
    expectServed(10000);
}

TEST_F(QuayfsdHostile, WhenFullTheClientLongestWithoutARequestGivesWay)
{
    Daemon daemon(tree.path("inst"), socket, {"--max-clients", "2"});
    // Connections are accepted in the order they come.
    RawClient oldest(socket);
    RawClient younger(socket);
    // Neither has asked anything: the first to come gives its place to the newcomer.
    RawClient newcomer(socket);
    EXPECT_FALSE(newcomer.ask(Packet(PtDriveList)).IsNull());
    EXPECT_TRUE(oldest.closedWithin(2000));
    EXPECT_FALSE(younger.ask(Packet(PtDriveList)).IsNull());
}

TEST_F(QuayfsdHostile, AClientThatBeginsNoFrameForTheIdleTimeIsDropped)
{
    // An idle time the busy client's asks (one about every 150 ms) stay well within on a busy
    // machine: only the idle client is to reach it.
    Daemon daemon(tree.path("inst"), socket, {"--idle-time", "2000"});
    RawClient idle(socket);
    RawClient busy(socket);
    auto start = Clock::now();
    // Asking now and then keeps a client; sitting there does not.
    bool idleClosed = false;
    for (int i = 0; i < 200 && !idleClosed; ++i) {
        EXPECT_FALSE(busy.ask(Packet(PtDriveList)).IsNull());
        idleClosed = idle.closedWithin(150);
    }
    EXPECT_TRUE(idleClosed || idle.closedWithin(1000));
    // Dropped after about the idle time, far sooner than the daemon's own two minutes.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
    EXPECT_FALSE(busy.ask(Packet(PtDriveList)).IsNull());
}

TEST_F(QuayfsdHostile, IdleAndTricklingClientsCannotLockOutAServedOne)
{
    // The daemon's own limits: 16 places, 10 s for a frame, 120 s idle.
    Daemon daemon(tree.path("inst"), socket);
    // 100 clients that connect and send nothing, and 100 that trickle a large frame a byte at a
    // time (it would take them minutes to finish). Both kinds come back when they are dropped,
    // a few at a time so that the load stays bounded.
    constexpr int kEach = 100;
    constexpr int kComebacksPerRound = 5;
    std::atomic<bool> stop{false};
    std::atomic<int> connected{0};
    std::thread hostile([&] {
        std::vector<std::unique_ptr<RawClient>> idle(kEach), trickling(kEach);
        const std::string frame = frameHeader(PtWriteBlock, 1024 * 1024);
        std::vector<size_t> sent(kEach, 0);
        while (!stop) {
            int comebacks = 0;
            for (int i = 0; i < kEach; ++i) {
                for (auto *c : {&idle[i], &trickling[i]}) {
                    if (*c && !(*c)->closedNow())
                        continue;
                    if (*c && comebacks++ >= kComebacksPerRound)
                        continue;
                    *c = std::make_unique<RawClient>(socket);
                    if (c == &trickling[i])
                        sent[i] = 0;
                    ++connected;
                }
                if (trickling[i]->sendBytes(sent[i] < frame.size() ? frame.substr(sent[i], 1) : std::string("x")))
                    ++sent[i];
            }
            usleep(100 * 1000);
        }
    });
    for (int i = 0; i < 3000 && connected < 2 * kEach; ++i)
        usleep(10 * 1000);
    ASSERT_GE(connected, 2 * kEach);
    // The hostile clients come from this process too, so they share its places: a client whose
    // greeting the daemon has not read before its own newer connections arrive may give way, and
    // tries again. What is under test is that it is served within the bound.
    for (int round = 0; round < 3; ++round)
        expectServed(10000);
    stop = true;
    hostile.join();
    EXPECT_TRUE(daemon.running());
}

TEST_F(QuayfsdHostile, FramesThatComeTooSlowlyOrTooLargeLoseTheirClient)
{
    // 300 ms for any frame plus its length at 16 MiB/s.
    Daemon daemon(tree.path("inst"), socket, {"--frame-time", "300", "--min-rate", "16777216"});
    struct Case {
        const char *what;
        std::string bytes;  // sent at once
        int trickle;        // further single bytes, one each 100 ms
        int closedWithinMs; // when the daemon must have dropped the client
    };
    const Case cases[] = {
        {"half a header", frameHeader(PtFileInfo, 100).substr(0, 5), 0, 3000},
        {"a large frame that stalls", frameHeader(PtWriteBlock, 1024 * 1024) + std::string(100, 'x'), 0,
         3000},
        {"a small frame that trickles", frameHeader(PtFileInfo, 100), 30, 3000},
        {"more than a request may hold", frameHeader(PtWriteBlock, 3 * 1024 * 1024), 0, 3000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RawClient client(socket);
        ASSERT_TRUE(client.sendBytes(c.bytes));
        for (int i = 0; i < c.trickle && client.sendBytes("x"); ++i)
            usleep(100 * 1000);
        EXPECT_TRUE(client.closedWithin(c.closedWithinMs));
    }
    EXPECT_TRUE(daemon.running());
}

TEST_F(QuayfsdHostile, AWellBehavedClientIsServedWhileHostileOnesRun)
{
    Daemon daemon(tree.path("inst"), socket, {"--max-clients", "12", "--frame-time", "500"});
    std::atomic<bool> stop{false};
    std::vector<std::thread> hostile;
    std::atomic<int> dropped{0};
    // Clients that stall a frame, overfill one, never read their replies, or ask for a path
    // deep enough to exhaust a recursive walk.
    for (int i = 0; i < 4; ++i)
        hostile.emplace_back([&] {
            RawClient c(socket);
            c.sendBytes(frameHeader(PtWriteBlock, 2 * 1024 * 1024 - 1) + std::string(512 * 1024, 'x'));
            dropped += c.closedWithin(5000) ? 1 : 0;
        });
    hostile.emplace_back([&] {
        RawClient c(socket);
        c.sendBytes(frameHeader(PtWriteBlock, 0x7FFFFFFF));
        dropped += c.closedWithin(5000) ? 1 : 0;
    });
    hostile.emplace_back([&] {
        RawClient c(socket);
        std::string deep = "C:\\";
        for (int i = 0; i < 45000; ++i)
            deep += "a\\";
        while (!stop && c.error(request(PtMakeDirectory, deep)) == static_cast<uint32_t>(ErrInvalidName)) {
        }
    });
    hostile.emplace_back([&] {
        RawClient c(socket);
        Packet open = request(PtOpenRead, "C:\\MEAS\\INDEX.DDT");
        c.ask(open);
        for (int i = 0; i < 200 && !stop; ++i) {
            Packet read(PtReadBlock);
            read << uint32_t(1) << uint64_t(0) << uint32_t(1024 * 1024);
            if (!c.sendBytes(encodePacket(read, 100 + i)))
                break;
        }
    });
    // The hostile clients come from this process too, so they share its places: a client whose
    // greeting the daemon has not read before its own newer connections arrive may give way, and
    // tries again. What is under test is that it is served within the bound.
    for (int round = 0; round < 3; ++round)
        expectServed(10000);
    stop = true;
    for (std::thread &t : hostile)
        t.join();
    EXPECT_EQ(dropped, 5);
    EXPECT_TRUE(daemon.running());
}

// One local process that takes every place of the daemon and keeps them in use, or opens
// connection after connection, neither keeps another process's client out nor pushes out one
// that is served but has been idle for longer than a place is kept in use (10 s).
} // namespace
