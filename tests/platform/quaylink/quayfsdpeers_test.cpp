// quayfsd's places shared among the processes that connect to it, and the temporary files a
// killed writer leaves: one local process can neither lock others out nor push out a served
// client, on the Unix socket and on TCP.

#include "holdingprocess.h"
#include "quayfsdhostile.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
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
// downloads into. A temporary file whose writer still holds it stays.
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
        Packet open(PtOpenWrite, PacketSize::Medium);
        open << "C:\\MEAS\\upload.bin" << uint64_t(4) << int64_t(0);
        Packet opened = client.ask(open);
        uint32_t error = 1;
        opened >> error;
        ASSERT_EQ(error, 0u);
        ASSERT_EQ(parts("inst/C/MEAS").size(), 1u);
        daemon.killHard();
    }
    EXPECT_EQ(parts("inst/C/MEAS").size(), 1u) << "a killed daemon cleans up nothing";
    tree.write("pc/.quaypart-Ab3xZ9", "left by a killed download");
    Daemon daemon(tree.path("inst"), socket);
    EXPECT_TRUE(parts("inst/C/MEAS").empty());
    EXPECT_EQ(parts("inst/C/inner"), std::vector<std::string>{".quaypart-held01"});
    expectServed();
    EXPECT_EQ(parts("pc"), std::vector<std::string>{".quaypart-held02"});
    for (int fd : held)
        close(fd);
}

// On TCP from this machine the process at the other end is found through the kernel's socket
// table: one process that takes every place still cannot keep another out.
TEST_F(QuayfsdHostile, OneProcessCannotLockOthersOutOverTcp)
{
    int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr *>(&addr), &length), 0);
    ::close(probe);
    const int port = ntohs(addr.sin_port);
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

} // namespace
