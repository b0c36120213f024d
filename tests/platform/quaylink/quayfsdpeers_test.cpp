// quayfsd's places shared among the processes that connect to it, and the temporary files a
// killed writer leaves: one local process can neither lock others out nor push out a served
// client, on the Unix socket and on TCP.

#include "holdingprocess.h"
#include "quayfsdhostile.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Quaylink;
using namespace vexhaul::test;

namespace {

TEST_F(QuayfsdHostile, OneProcessCanNeitherLockOthersOutNorPushAServedClientOut)
{
    Daemon daemon(tree.path("inst"), socket);
    {
        // Every place, each kept in use by a keep-alive every second.
        HoldingProcess hog(socket, 16, 1000);
        ASSERT_TRUE(hog.holding(16, 16, 20000));
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE(round);
            expectServed();
        }
    }

    // A client served once, then idle beyond the time its place counts as in use.
    PacketHandler handler(nullptr, 1124);
    FileServer server;
    ASSERT_EQ(vexhaul::test::connectAndWait(server, handler, CtNamedPipe, socket), 0);
    Packet drives(PtDriveList);
    ASSERT_FALSE(server.Request(drives, 5000).IsNull());
    std::this_thread::sleep_for(std::chrono::milliseconds(10500)); // the idle time is the point
    struct Push {
        const char *what;
        int keepAliveMs;
    };
    for (const Push push : {Push{"idle connections", 0}, Push{"connections in use", 1000}}) {
        SCOPED_TRACE(push.what);
        HoldingProcess pusher(socket, 17, push.keepAliveMs);
        // Two beyond the places: the daemon was full when they came, and they come again when closed.
        ASSERT_TRUE(pusher.holding(19, push.keepAliveMs > 0 ? 15 : 0, 20000));
        Packet again(PtDriveList);
        EXPECT_FALSE(server.Request(again, 5000).IsNull());
        EXPECT_TRUE(server.IsConnected());
        EXPECT_TRUE(handler.WaitForPacket(PtConnectionDropped, 0).IsNull());
        std::this_thread::sleep_for(std::chrono::milliseconds(10500));
    }
    EXPECT_TRUE(daemon.running());
}

// Files being written when their writer was killed (SIGKILL) stay under their temporary names:
// a new quayfsd removes them below its root, and a client removes them from a folder it next
// downloads into. A temporary file whose writer still holds it stays. A file of one write block
// has no name until it is committed: nothing of it stays.
TEST_F(QuayfsdHostile, TemporaryFilesAKilledWriterLeftAreRemoved)
{
    auto parts = [&](const std::string &folder) {
        std::vector<std::string> names;
        for (const std::string &n : tree.list(folder))
            if (n.rfind(".quaypart-", 0) == 0)
                names.push_back(n);
        return names;
    };
    // A temporary file another writer is still writing.
    tree.write("inst/C/inner/.quaypart-held01", "being written");
    tree.write("pc/.quaypart-held02", "being written");
    const int held[] = {open(tree.path("inst/C/inner/.quaypart-held01").c_str(), O_RDONLY | O_CLOEXEC),
                        open(tree.path("pc/.quaypart-held02").c_str(), O_RDONLY | O_CLOEXEC)};
    for (int fd : held)
        ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    {
        Daemon daemon(tree.path("inst"), socket);
        RawClient client(socket);
        for (const auto &[name, size] : {std::pair<const char *, uint64_t>{"C:\\MEAS\\upload.bin", 2u << 20},
                                         {"C:\\MEAS\\small.bin", 4}}) {
            Packet open(PtOpenWrite, PacketSize::Medium);
            open << name << size << int64_t(0);
            Packet opened = client.ask(open);
            uint32_t error = 1;
            opened >> error;
            ASSERT_EQ(error, 0u);
        }
        ASSERT_EQ(parts("inst/C/MEAS").size(), 1u);
        daemon.killHard();
    }
    EXPECT_EQ(parts("inst/C/MEAS").size(), 1u) << "a killed daemon cleans up nothing";
    EXPECT_EQ(tree.list("inst/C/MEAS").size(), 2u) << "the small file left nothing";
    tree.write("pc/.quaypart-Ab3xZ9", "left by a killed download");
    Daemon daemon(tree.path("inst"), socket);
    EXPECT_TRUE(parts("inst/C/MEAS").empty());
    EXPECT_EQ(parts("inst/C/inner"), std::vector<std::string>{".quaypart-held01"});
    expectServed();
    EXPECT_EQ(parts("pc"), std::vector<std::string>{".quaypart-held02"});
    for (int fd : held)
        close(fd);
}

// A writer's temporary file is locked before anyone can see it and stays locked until it is
// renamed into place: two daemons on one folder, each sweeping it whenever a new client first
// writes into it, never take each other's files away.
TEST_F(QuayfsdHostile, TwoDaemonsOnOneFolderNeverSweepEachOthersFiles)
{
    const std::string other = tree.path("other.sock");
    Daemon first(tree.path("inst"), socket);
    Daemon second(tree.path("inst"), other);
    ASSERT_TRUE(first.running() && second.running());
    constexpr int kWriters = 8;
    constexpr int kUploads = 150;
    std::atomic<int> failed{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            for (int i = 0; i < kUploads; ++i) {
                // A new client each time: each one's service sweeps the folder at its first write.
                RawClient client(w % 2 ? other : socket);
                const std::string name =
                    "C:\\MEAS\\up" + std::to_string(w) + "-" + std::to_string(i) + ".bin";
                Packet open(PtOpenWrite, PacketSize::Medium);
                open << name << uint64_t(4) << int64_t(0);
                Packet opened = client.ask(open);
                uint32_t error = 1, handle = 0;
                opened >> error >> handle;
                Packet write(PtWriteBlock, PacketSize::Medium);
                write << handle << uint64_t(0);
                write.WriteBytes("data", 4);
                Packet close(PtCloseFile, PacketSize::Medium);
                close << handle << true;
                if (error != 0 || client.error(write) != 0 || client.error(close) != 0)
                    ++failed;
            }
        });
    for (std::thread &t : writers)
        t.join();
    EXPECT_EQ(failed, 0) << "of " << kWriters * kUploads << " uploads";
    std::vector<std::string> names = tree.list("inst/C/MEAS");
    EXPECT_EQ(names.size(), 1u + kWriters * kUploads);
    for (const std::string &n : names)
        EXPECT_NE(n.rfind(".quaypart-", 0), 0u) << n;
}

// On TCP from this machine the process at the other end is found through the kernel's socket
// table: one process that takes every place still cannot keep another out.
TEST_F(QuayfsdHostile, OneProcessCannotLockOthersOutOverTcp)
{
    const int port = freeTcpPort();
    ASSERT_NE(port, 0);
    Daemon daemon(tree.path("inst"), "tcp:" + std::to_string(port));
    ASSERT_TRUE(daemon.running());
    HoldingProcess hog("tcp:" + std::to_string(port), 16, 1000);
    ASSERT_TRUE(hog.holding(16, 16, 20000));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        PacketHandler handler(nullptr, 1124);
        FileServer server;
        ASSERT_EQ(vexhaul::test::connectAndWait(server, handler, CtSocket, "127.0.0.1:" + std::to_string(port)), 0);
        Packet info(PtFileInfo, PacketSize::Medium);
        info << "C:\\MEAS\\INDEX.DDT" << true;
        Packet reply = server.Request(info, 5000);
        uint32_t error = 1;
        reply >> error;
        EXPECT_EQ(error, 0u);
    }
    EXPECT_TRUE(daemon.running());
}

enum class Crowd { ConnectAndClose, ThousandIdle };

struct CrowdCase {
    const char *name;
    bool tcp;
    Crowd crowd;
    int servedWithinMs;
};

class QuayfsdCrowds : public QuayfsdHostile, public testing::WithParamInterface<CrowdCase> {};

// Another process that connects and closes in a loop, or that holds 1,100 idle connections and
// opens a closed one again, costs the daemon no work that grows with the machine's connections
// or processes for each connection: a client of another process is served within a second
// during the flood (typically: see the rounds below), and within its connect bound beside the
// idle crowd, which the daemon must first work through. On a machine so busy that the same
// client takes long to be served with no crowd at all, the bound grows with that figure: ten
// times what the client took without the crowd, measured on the same daemon just before.
TEST_P(QuayfsdCrowds, AClientOfAnotherProcessIsServedInTime)
{
    const std::string where = GetParam().tcp ? "tcp:" + std::to_string(freeTcpPort()) : socket;
    Daemon daemon(tree.path("inst"), where);
    ASSERT_TRUE(daemon.running());
    auto medianOfRounds = [&](std::vector<int> &served) {
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE(round);
            const int ms = msToBeServed(where);
            EXPECT_GE(ms, 0) << "not served";
            served.push_back(ms < 0 ? std::numeric_limits<int>::max() : ms);
        }
        std::sort(served.begin(), served.end());
        return served[served.size() / 2];
    };
    std::vector<int> alone;
    const int aloneMedian = medianOfRounds(alone);
    std::unique_ptr<ConnectFlood> flood;
    std::unique_ptr<HoldingProcess> holder;
    if (GetParam().crowd == Crowd::ConnectAndClose) {
        flood = std::make_unique<ConnectFlood>(where);
        ASSERT_TRUE(flood->flooding(2000, 30000));
    } else {
        holder = std::make_unique<HoldingProcess>(where, 1100, 0);
        ASSERT_TRUE(holder->holding(1100, 0, 30000));
    }
    // Each round is served (a daemon that keeps the client out fails every round); the typical
    // one (the median) within the bound. A single round on a crowded test machine may wait for
    // the processor beside the flood and its daemon, or be turned away and try again, so it is
    // only held to being served within its tries.
    std::vector<int> served;
    const int crowdMedian = medianOfRounds(served);
    const int bound = std::max(GetParam().servedWithinMs,
                               aloneMedian == std::numeric_limits<int>::max() ? 0 : 10 * aloneMedian);
    EXPECT_LE(crowdMedian, bound) << "without the crowd the median was " << aloneMedian << " ms";
    EXPECT_TRUE(daemon.running());
}

INSTANTIATE_TEST_SUITE_P(
    Crowds, QuayfsdCrowds,
    testing::Values(CrowdCase{"ConnectAndCloseOnTheUnixSocket", false, Crowd::ConnectAndClose, 1000},
                    CrowdCase{"ConnectAndCloseOverTcp", true, Crowd::ConnectAndClose, 1000},
                    CrowdCase{"ThousandIdleOnTheUnixSocket", false, Crowd::ThousandIdle, 5000},
                    CrowdCase{"ThousandIdleOverTcp", true, Crowd::ThousandIdle, 5000}),
    [](const testing::TestParamInfo<CrowdCase> &info) { return std::string(info.param.name); });

// The places are shared among users first: 16 processes of another user, each holding one
// connection in use, can neither keep a client of the served user out nor push out that user's
// link that is idle beyond the time a place counts as in use.
TEST_F(QuayfsdHostile, AnotherUsersCrowdOfProcessesTakesNoPlaceOfTheServedUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "running processes as another user needs root";
    const std::string where = "tcp:" + std::to_string(freeTcpPort());
    Daemon daemon(tree.path("inst"), where);
    ASSERT_TRUE(daemon.running());
    PacketHandler handler(nullptr, 1124);
    FileServer link;
    ASSERT_EQ(vexhaul::test::connectAndWait(link, handler, CtSocket, "127.0.0.1:" + where.substr(4)), 0);
    Packet drives(PtDriveList);
    ASSERT_FALSE(link.Request(drives, 5000).IsNull());
    const auto linkIdleFrom = Clock::now();
    constexpr uid_t kNobody = 65534;
    std::vector<std::unique_ptr<HoldingProcess>> crowd;
    for (int i = 0; i < 16; ++i)
        crowd.push_back(std::make_unique<HoldingProcess>(where, 1, 3000, kNobody));
    for (auto &process : crowd)
        ASSERT_TRUE(process->holding(1, 0, 20000));
    auto crowdConnects = [&] {
        int all = 0;
        for (auto &process : crowd)
            all += process->connects();
        return all;
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_GE(msToBeServed(where), 0);
    }
    // The link idle for longer than a place counts as in use (the idle time is the point), while
    // the crowd comes back for the places it lost, then some more.
    std::this_thread::sleep_until(linkIdleFrom + std::chrono::milliseconds(10500));
    const int before = crowdConnects();
    for (const auto until = Clock::now() + std::chrono::seconds(20); crowdConnects() < before + 20;) {
        ASSERT_LT(Clock::now(), until) << "the crowd stopped coming back";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(handler.WaitForPacket(PtConnectionDropped, 0).IsNull());
    Packet again(PtDriveList);
    EXPECT_FALSE(link.Request(again, 5000).IsNull());
    EXPECT_TRUE(link.IsConnected());
    EXPECT_GE(msToBeServed(where), 0);
    EXPECT_TRUE(daemon.running());
}

} // namespace
