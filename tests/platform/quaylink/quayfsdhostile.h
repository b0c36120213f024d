#pragma once

// quayfsd for the tests of its hostile clients: the daemon started on a Unix socket (or a TCP
// port), a raw client that writes frames exactly as a test says, and a fixture with a served
// root and a well-behaved client.

#include "platform/quaylink/packet_p.h"
#include "quaylinktest.h"
#include "support/unixsocket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <strings.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vexhaul::test {

using namespace Quaylink;

using Clock = std::chrono::steady_clock;

/// Whether something listens on 127.0.0.1:@p port (seen in the kernel's table, not by
/// connecting, which would take one of a daemon's places).
inline bool tcpListening(int port)
{
    char local[32];
    std::snprintf(local, sizeof local, "%08X:%04X", static_cast<unsigned>(htonl(INADDR_LOOPBACK) & 0xFFFFFFFFu),
                  static_cast<unsigned>(port));
    std::ifstream table("/proc/net/tcp");
    std::string line;
    while (std::getline(table, line)) {
        char address[64], state[8];
        if (std::sscanf(line.c_str(), " %*s %63s %*s %7s", address, state) == 2 && strcasecmp(address, local) == 0 &&
            std::string(state) == "0A")
            return true;
    }
    return false;
}

/// A TCP port on 127.0.0.1 that nothing listens on just now.
inline int freeTcpPort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    const bool bound = ::bind(probe, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 &&
                       ::getsockname(probe, reinterpret_cast<sockaddr *>(&addr), &length) == 0;
    ::close(probe);
    return bound ? ntohs(addr.sin_port) : 0;
}

/// quayfsd serving a root on a Unix socket (or on 127.0.0.1 when @p socket is "tcp:PORT"), ended
/// by SIGTERM with the object.
class Daemon {
public:
    Daemon(const std::string &root, const std::string &socket, std::vector<std::string> extra = {},
           rlim_t maxFiles = 0)
        : m_socket(socket)
    {
        const bool tcp = socket.rfind("tcp:", 0) == 0;
        std::vector<std::string> args = {QUAYFSD_PATH, "--root", root};
        args.insert(args.end(), {tcp ? "--tcp" : "--unix", tcp ? "127.0.0.1:" + socket.substr(4) : socket});
        args.insert(args.end(), extra.begin(), extra.end());
        m_pid = fork();
        if (m_pid == 0) {
            if (maxFiles > 0) {
                rlimit limit{maxFiles, maxFiles};
                setrlimit(RLIMIT_NOFILE, &limit);
            }
            std::vector<char *> argv;
            for (std::string &a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(QUAYFSD_PATH, argv.data());
            _exit(127);
        }
        // The socket file appears at bind, before the daemon listens: wait for the listening
        // socket itself, without connecting (a probe client would take one of its places).
        auto listening = [&] { return tcp ? tcpListening(std::stoi(socket.substr(4))) : UnixSocketListening(socket); };
        for (int i = 0; i < 1000 && !listening() && running(); ++i)
            usleep(10000);
    }
    ~Daemon() { stop(); }

    bool running()
    {
        if (m_pid <= 0)
            return false;
        if (waitpid(m_pid, &m_status, WNOHANG) == m_pid)
            m_pid = -1;
        return m_pid > 0;
    }
    /// SIGKILL: the daemon ends without a chance to clean up.
    void killHard()
    {
        if (running()) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &m_status, 0);
            m_pid = -1;
        }
    }
    /// SIGTERM, then the exit status (-1 when it had to be killed or had ended before).
    int stop()
    {
        if (!running())
            return -1;
        kill(m_pid, SIGTERM);
        for (int i = 0; i < 1000 && running(); ++i)
            usleep(10000);
        if (running()) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &m_status, 0);
            m_pid = -1;
            return -1;
        }
        return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
    }

private:
    std::string m_socket;
    pid_t m_pid = -1;
    int m_status = 0;
};

/// A client that writes frames and bytes exactly as a test says.
class RawClient {
public:
    explicit RawClient(const std::string &socket)
    {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        socket.copy(addr.sun_path, sizeof(addr.sun_path) - 1);
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~RawClient()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool connected() const { return m_fd >= 0; }

    bool sendBytes(const std::string &bytes)
    {
        for (size_t done = 0; done < bytes.size();) {
            ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    /// Sends @p request and reads its reply; a null packet when none came in @p ms.
    Packet ask(const Packet &request, int ms = 5000)
    {
        if (!sendBytes(encodePacket(request, ++m_sequence)))
            return Packet();
        FrameReader frames;
        auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        char chunk[65536];
        while (Clock::now() < deadline) {
            Frame frame;
            if (frames.next(frame) == DecodeResult::Ok)
                return Packet::FromWire(frame.type, frame.sequence, frame.payload);
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            ssize_t n = ::read(m_fd, chunk, sizeof(chunk));
            if (n <= 0)
                return Packet();
            frames.append(chunk, static_cast<size_t>(n));
        }
        return Packet();
    }
    uint32_t error(const Packet &request)
    {
        Packet reply = ask(request);
        uint32_t e = 0xFFFFFFFF;
        reply >> e;
        return e;
    }

    /// True when the daemon has closed this connection (nothing is waited for).
    bool closedNow()
    {
        char chunk[4096];
        for (;;) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0)
                return false;
            ssize_t n = ::recv(m_fd, chunk, sizeof(chunk), MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
                return true;
            if (n < 0)
                return false;
        }
    }

    /// True when the daemon closes this connection within @p ms.
    bool closedWithin(int ms)
    {
        auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        char chunk[4096];
        while (Clock::now() < deadline) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            ssize_t n = ::read(m_fd, chunk, sizeof(chunk));
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
                return true;
        }
        return false;
    }

private:
    int m_fd = -1;
    uint32_t m_sequence = 0;
};

inline Packet request(uint16_t type, const std::string &path)
{
    Packet p(type, PacketSize::Medium);
    p << path;
    return p;
}

/// The header of a frame announcing @p length payload bytes.
inline std::string frameHeader(uint16_t type, uint32_t length)
{
    return encodeFrameHeader(type, 1, length);
}

/// A well-behaved client of this process connects through the library and has one request
/// answered: the milliseconds that took, or -1 when it was not served. A client the daemon
/// turns away (full of connections it has not yet seen closed, which on a busy machine it may
/// be) connects again, as the library's users do, until @p tryForMs have passed; the time
/// counts from the first try.
inline int msToBeServed(const std::string &where, int tryForMs = 20000)
{
    const auto start = Clock::now();
    const bool tcp = where.rfind("tcp:", 0) == 0;
    do {
        PacketHandler handler(nullptr, 1124);
        FileServer server;
        if (vexhaul::test::connectAndWait(server, handler, tcp ? CtSocket : CtNamedPipe,
                                          tcp ? "127.0.0.1:" + where.substr(4) : where) != 0)
            continue;
        Packet info(PtFileInfo, PacketSize::Medium);
        info << "C:\\MEAS\\INDEX.DDT" << true;
        Packet reply = server.Request(info, 5000);
        uint32_t error = 1;
        reply >> error;
        if (reply.IsNull() || error != 0)
            continue;
        return static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    } while (Clock::now() - start < std::chrono::milliseconds(tryForMs));
    return -1;
}

class QuayfsdHostile : public testing::Test {
protected:
    void SetUp() override
    {
        tree.write("outside/secret.txt", "secret");
        tree.mkdir("outside/sub");
        tree.write("inst/C/MEAS/INDEX.DDT", std::string(176, 'x'));
        tree.write("inst/C/inner/f.txt", "inside");
        tree.mkdir("inst/D");
        ASSERT_EQ(symlink(tree.path("outside").c_str(), tree.path("inst/C/out").c_str()), 0);
        ASSERT_EQ(symlink(tree.path("outside/secret.txt").c_str(), tree.path("inst/C/outfile").c_str()), 0);
        ASSERT_EQ(symlink("inner", tree.path("inst/C/alias").c_str()), 0);
        socket = tree.path("q.sock");
    }

    /// A well-behaved client through the library: its listing of C:\MEAS and a download. With
    /// @p waitMs, a client the daemon turns away (it has not yet seen a place come free) tries
    /// again until that much time has passed.
    void expectServed(int waitMs = 0)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
        PacketHandler handler(nullptr, 1124);
        auto server = std::make_unique<FileServer>();
        int connected = vexhaul::test::connectAndWait(*server, handler, CtNamedPipe, socket);
        while (connected != 0 && Clock::now() < deadline) {
            server = std::make_unique<FileServer>();
            connected = vexhaul::test::connectAndWait(*server, handler, CtNamedPipe, socket);
        }
        ASSERT_EQ(connected, 0);
        Packet info(PtFileInfo, PacketSize::Medium);
        info << "C:\\MEAS\\INDEX.DDT" << true;
        Packet reply = server->Request(info, 5000);
        uint32_t error = 1;
        reply >> error;
        EXPECT_EQ(error, 0u);
        Script script;
        script.SetSrcServer(server.get(), false);
        script.SetDstServer(CtLocal, "");
        script.SetSrcDir("C:\\MEAS");
        script.SetDstDir(tree.path("pc"));
        for (int t = 0; t < kPromptTypeCount; ++t)
            script.SetPromptOption(static_cast<PromptType>(t), ToTransfer);
        ScriptEngine engine(&handler);
        Script *list[] = {&script};
        engine.ExecuteScripts(1, list, true);
        EXPECT_EQ(script.Error(), ErrOk);
        EXPECT_EQ(TempTree::read(tree.path("pc/INDEX.DDT")).size(), 176u);
    }

    TempTree tree;
    std::string socket;
};

} // namespace vexhaul::test
