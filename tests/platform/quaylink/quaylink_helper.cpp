/*
 * Serves a folder through the link's file service on a Unix socket, a loopback TCP port or a pty,
 * and gives tests the means to connect and to compare folders. The serial kind serves its one pty
 * on a single thread; the other kinds run an accept loop that starts a thread for each client. All
 * these threads watch one stop flag, which the destructor sets before it joins them and closes the
 * descriptors. A snapshot taken of two folders can be compared directly, as its entries are
 * sorted.
 */
#include "quaylinktest.h"

#include <algorithm>
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <random>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vexhaul::test {

TestPeer::TestPeer(PeerKind kind, std::string root) : m_kind(kind), m_root(std::move(root))
{
    if (kind == PeerKind::Serial) {
        if (openpty(&m_master, &m_slave, nullptr, nullptr, nullptr) != 0)
            return;
        // The client opens the slave by its name while the peer serves the master. The peer keeps
        // its own slave descriptor open as well, so the master sees no hang-up before a client has
        // opened the pty or after it has closed it.
        m_text = std::string(ttyname(m_slave)) + ",115200,512";
        m_thread = std::thread([this] {
            Quaylink::FileService service(Quaylink::DrivesFromRoot(m_root), false);
            Quaylink::StreamLimits limits;
            limits.blockSize = 512;
            Quaylink::ServeStream(m_master, service, &m_stop, limits);
        });
        return;
    }
    if (kind == PeerKind::Unix) {
        m_socketPath = m_root + ".sock";
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", m_socketPath.c_str());
        m_listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        bind(m_listener, reinterpret_cast<sockaddr *>(&addr), sizeof(addr));
        m_text = m_socketPath;
    } else {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port is still 0 here, so the kernel picks a free one; getsockname reads it back for
        // the connection text.
        bind(m_listener, reinterpret_cast<sockaddr *>(&addr), sizeof(addr));
        socklen_t len = sizeof(addr);
        getsockname(m_listener, reinterpret_cast<sockaddr *>(&addr), &len);
        m_text = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    }
    // Listening starts before the constructor returns, so a client that connects at once waits in
    // the backlog even if the accept thread has not run yet.
    listen(m_listener, 8);
    m_thread = std::thread([this] { acceptLoop(); });
}

TestPeer::~TestPeer()
{
    // The order matters: once the accept thread has been joined nothing adds to m_clients, so the
    // loop over it is free of races. The listener is closed only when no thread polls it any more.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    for (std::thread &t : m_clients)
        t.join();
    if (m_listener >= 0)
        close(m_listener);
    if (m_master >= 0)
        close(m_master);
    if (m_slave >= 0)
        close(m_slave);
    if (!m_socketPath.empty())
        unlink(m_socketPath.c_str());
}

int TestPeer::connectionType() const
{
    switch (m_kind) {
    case PeerKind::Unix:
        return Quaylink::CtNamedPipe;
    case PeerKind::Tcp:
        return Quaylink::CtSocket;
    case PeerKind::Serial:
        return Quaylink::CtSerial;
    }
    return Quaylink::CtLocal;
}

void TestPeer::acceptLoop()
{
    while (!m_stop) {
        pollfd p{m_listener, POLLIN, 0};
        // The time limit lets the loop look at m_stop about every 100 ms when no client comes.
        if (poll(&p, 1, 100) <= 0)
            continue;
        int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        m_clients.emplace_back([this, client] {
            Quaylink::FileService service(Quaylink::DrivesFromRoot(m_root), false);
            Quaylink::ServeStream(client, service, &m_stop);
            close(client);
        });
    }
}

int connectAndWait(Quaylink::FileServer &server, Quaylink::PacketHandler &handler, int type, const std::string &text)
{
    server.Connect(&handler, type, text, false);
    // A local connection is judged at once by IsConnected, with no result packet waited for. For
    // the others, -1 means that none came within 10 seconds.
    if (type == Quaylink::CtLocal)
        return server.IsConnected() ? 0 : -1;
    Quaylink::Packet result = handler.WaitForPacket(Quaylink::PtConnectResult, 10000);
    if (result.IsNull())
        return -1;
    uint32_t error = 0;
    result >> error;
    return static_cast<int>(error);
}

std::string randomBytes(size_t size, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string s(size, '\0');
    for (char &c : s)
        c = static_cast<char>(gen() & 0xFF);
    return s;
}

static void walk(const std::string &base, const std::string &rel, std::vector<std::pair<std::string, std::string>> &out)
{
    DIR *d = opendir((base + (rel.empty() ? "" : "/" + rel)).c_str());
    if (!d)
        return;
    while (dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..")
            continue;
        // Paths are built relative to the base: "c.txt" found in "sub" becomes "sub/c.txt". A
        // folder is entered as "sub/" with empty contents, so an empty folder counts in a
        // comparison too.
        std::string r = rel.empty() ? n : rel + "/" + n;
        struct stat st;
        stat((base + "/" + r).c_str(), &st);
        if (S_ISDIR(st.st_mode)) {
            out.emplace_back(r + "/", "");
            walk(base, r, out);
        } else {
            out.emplace_back(r, TempTree::read(base + "/" + r));
        }
    }
    closedir(d);
    std::sort(out.begin(), out.end());
}

std::vector<std::pair<std::string, std::string>> snapshot(const std::string &folder)
{
    std::vector<std::pair<std::string, std::string>> out;
    walk(folder, "", out);
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace vexhaul::test
