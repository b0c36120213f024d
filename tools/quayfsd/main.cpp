// quayfsd: serves a folder tree as an instrument's drives over a link.
//
//   quayfsd --root DIR (--unix PATH | --tcp [HOST:]PORT | --tty DEVICE[,BAUD[,BLOCK]] | --fd N) [--once]
//           [--max-clients N] [--frame-time MS] [--min-rate BYTES_PER_SECOND] [--idle-time MS]
//
// Every one-letter subfolder of DIR is a drive; DIR/drives.txt may set descriptions, drive types
// and icons ("letter;description;type;icon" per line). --fd serves an already open descriptor
// (a pty master, a socket end). --once ends after the first client.
//
// The link has no authentication: --tcp binds 127.0.0.1 unless told otherwise, and warns when
// told otherwise. At most --max-clients clients are served at once (16). The places are shared
// among peers (a process on this machine, an address elsewhere): when all are taken, a peer
// above its share gives up a place to a newcomer from another peer; otherwise a client not in
// use (no request answered within the last 10 s) gives way, of the newcomer's own peer when it
// has any; else the newcomer is closed at once. So neither clients that only hold a place nor
// one process that fills every place can lock another peer out or push a served one out.
// A frame must arrive within --frame-time ms (10000) plus its length at --min-rate bytes a
// second (1 MiB/s; a tty: its baud rate / 10), or its client is dropped; a client that begins
// no frame for --idle-time ms (120000) is dropped too.

#include "peers.h"

#include "platform/quaylink/quaylink.h"
#include "toolusage.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

/// Descriptors kept free for the clients' files, folder listings and temp files.
constexpr int kSpareDescriptors = 4;
/// A client with a request answered this recently is in use and keeps its place.
constexpr int64_t kInUseMs = 10000;
constexpr int kDefaultIdleMs = 120000;

std::atomic<bool> g_stop{false};

void onSignal(int)
{
    g_stop = true;
}

struct Options {
    std::string root;
    bool once = false;
    int maxClients = 16;
    Quaylink::StreamLimits limits = defaultLimits();
    bool rateGiven = false;

    static Quaylink::StreamLimits defaultLimits()
    {
        Quaylink::StreamLimits l;
        l.idleMs = kDefaultIdleMs;
        return l;
    }
};

constexpr const char *kUsage =
    "usage: quayfsd --root DIR (--unix PATH | --tcp [HOST:]PORT | --tty DEVICE[,BAUD[,BLOCK]] | --fd N) [--once]\n"
    "               [--max-clients N] [--frame-time MS] [--min-rate BYTES_PER_SECOND] [--idle-time MS]\n"
    "Serves the folder tree DIR as an instrument's drives over a link.\n";

int usage()
{
    return PrintToolUsage(kUsage, false);
}

void serve(int fd, const Options &options, const Quaylink::StreamLimits &limits,
           std::atomic<int64_t> *lastRequest = nullptr)
{
    // The service ends with the client, and with it any file still being written (SIGTERM
    // included: the stream returns when the stop flag is set).
    Quaylink::FileService service(Quaylink::DrivesFromRoot(options.root), false);
    Quaylink::ServeStream(fd, service, &g_stop, limits, lastRequest);
}

/// One client's thread, kept so that the daemon waits for every client before it ends.
struct Client {
    std::string peer; ///< who is at the other end (quayfsd::PeerOf)
    std::thread thread;
    std::atomic<bool> done{false};
    int64_t acceptedMs = 0;
    std::atomic<int64_t> lastRequest{0}; ///< when its last whole request came; 0: none yet
    bool evicted = false;                ///< its place was given to a newer client
    std::mutex fdMutex;                  ///< the descriptor is closed by the client's thread
    int fd = -1;

    /// The moment since which the client has not been served.
    int64_t idleSince() const { return std::max(acceptedMs, lastRequest.load()); }
    bool inUse(int64_t now) const
    {
        int64_t last = lastRequest.load();
        return last > 0 && now - last < kInUseMs;
    }
    /// Ends the client's session: its thread sees the stream end and closes the descriptor.
    void evict()
    {
        evicted = true;
        std::lock_guard lock(fdMutex);
        if (fd >= 0)
            shutdown(fd, SHUT_RDWR);
    }
    void closeFd()
    {
        std::lock_guard lock(fdMutex);
        close(fd);
        fd = -1;
    }
};

/// The client to give way to a newcomer from @p peer when every place is taken. Null when the
/// newcomer is to be closed instead.
///
/// Places are shared among peers: a peer holding more places than the newcomer's peer would
/// after taking one gives up its client longest without a request answered, in use or not; so
/// one process that fills every place, however busy it keeps them, cannot keep another out.
/// Otherwise the newcomer's peer gives way to itself, and a peer holding none takes the place of
/// the client longest without a request answered; in both cases only a client not in use gives
/// way. So a newcomer never takes the place of another peer's client that is served and not
/// above its share: a peer's own new connections push out only its own.
Client *placeToGive(const std::list<std::unique_ptr<Client>> &clients, const std::string &peer)
{
    const int64_t now = Quaylink::SteadyMs();
    std::map<std::string, int> places;
    for (const auto &c : clients)
        if (!c->evicted && !c->done)
            ++places[c->peer];
    const auto found = places.find(peer);
    const int own = found == places.end() ? 0 : found->second;
    // The peer holding the most places (the newcomer's own first among equals).
    std::string largest = peer;
    int most = own;
    for (const auto &[who, count] : places)
        if (count > most) {
            largest = who;
            most = count;
        }
    const bool aboveShare = largest != peer && most > own + 1;
    Client *oldest = nullptr;
    for (const auto &c : clients) {
        if (c->evicted || c->done)
            continue;
        if (aboveShare ? c->peer != largest : ((own > 0 && c->peer != peer) || c->inUse(now)))
            continue;
        if (!oldest || c->idleSince() < oldest->idleSince())
            oldest = c.get();
    }
    return oldest;
}

/// Whether @p count more descriptors could still be opened (a probe: nothing stays open).
bool haveSpareDescriptors(int count)
{
    std::vector<int> probes;
    for (int i = 0; i < count; ++i) {
        int fd = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        if (fd < 0)
            break;
        probes.push_back(fd);
    }
    for (int fd : probes)
        close(fd);
    return static_cast<int>(probes.size()) == count;
}

/// accept() errors that a busy or short-of-descriptors system gives for a while: wait, retry.
bool isTransient(int e)
{
    return e == EMFILE || e == ENFILE || e == ENOBUFS || e == ENOMEM || e == ECONNABORTED || e == EPROTO ||
           e == EAGAIN || e == EINTR || e == EPERM;
}

int listenLoop(int listener, const Options &options)
{
    std::list<std::unique_ptr<Client>> clients;
    auto reap = [&clients] {
        for (auto it = clients.begin(); it != clients.end();) {
            if ((*it)->done) {
                (*it)->thread.join();
                it = clients.erase(it);
            } else {
                ++it;
            }
        }
    };
    int rc = 0;
    while (!g_stop) {
        pollfd p{listener, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0)
            continue;
        int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        reap();
        if (client < 0) {
            if (!isTransient(errno)) {
                std::perror("quayfsd: accept");
                rc = 1;
                break;
            }
            // Out of descriptors (or memory): the waiting client stays queued until some go.
            if (errno != EINTR && errno != EAGAIN)
                usleep(100 * 1000);
            continue;
        }
        // So short of descriptors that the client could not have a file opened for it: refused
        // at once rather than left waiting.
        if (!haveSpareDescriptors(kSpareDescriptors)) {
            close(client);
            continue;
        }
        // Full: the client longest without a request answered gives way, unless all are in use.
        const auto placesTaken = std::count_if(clients.begin(), clients.end(),
                                               [](const auto &c) { return !c->evicted && !c->done; });
        std::string peer = quayfsd::PeerOf(client);
        if (placesTaken >= options.maxClients) {
            Client *gives = placeToGive(clients, peer);
            if (!gives) {
                close(client);
                continue;
            }
            gives->evict();
        }
        int one = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        if (options.once) {
            serve(client, options, options.limits);
            close(client);
            break;
        }
        auto entry = std::make_unique<Client>();
        Client *c = entry.get();
        c->peer = std::move(peer);
        c->fd = client;
        c->acceptedMs = Quaylink::SteadyMs();
        c->thread = std::thread([c, &options] {
            serve(c->fd, options, options.limits, &c->lastRequest);
            c->closeFd();
            c->done = true;
        });
        clients.push_back(std::move(entry));
    }
    g_stop = true;
    for (auto &c : clients)
        c->thread.join();
    return rc;
}

int serveUnix(const std::string &path, const Options &options)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof(addr.sun_path)) {
        std::fprintf(stderr, "quayfsd: socket path too long\n");
        return 1;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // Only a stale socket is taken away; anything else at the path is left alone.
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            std::fprintf(stderr, "quayfsd: %s exists and is not a socket\n", path.c_str());
            return 1;
        }
        unlink(path.c_str());
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The socket is made with its final mode: no moment in which others could connect.
    mode_t old = umask(0177);
    bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0;
    umask(old);
    // A long queue of waiting connections: a crowd of connections from one peer must not make
    // another's connect fail before the daemon has had a turn to accept (and weigh) it.
    if (!bound || listen(fd, SOMAXCONN) != 0) {
        std::perror("quayfsd: unix socket");
        return 1;
    }
    int rc = listenLoop(fd, options);
    close(fd);
    unlink(path.c_str());
    return rc;
}

bool isLoopback(const in_addr &a)
{
    return (ntohl(a.s_addr) >> 24) == 127;
}

int serveTcp(const std::string &spec, const Options &options)
{
    std::string host = "127.0.0.1";
    std::string port = spec;
    size_t colon = spec.rfind(':');
    if (colon != std::string::npos) {
        host = spec.substr(0, colon);
        port = spec.substr(colon + 1);
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(std::atoi(port.c_str())));
    if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
        std::fprintf(stderr, "quayfsd: bad address %s\n", host.c_str());
        return 1;
    }
    if (!isLoopback(addr.sin_addr))
        std::fprintf(stderr,
                     "quayfsd: warning: the link has no authentication; anyone who can reach %s:%s can read, "
                     "change and delete the files under the root\n",
                     host.c_str(), port.c_str());
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 || listen(fd, SOMAXCONN) != 0) {
        std::perror("quayfsd: tcp socket");
        return 1;
    }
    int rc = listenLoop(fd, options);
    close(fd);
    return rc;
}

speed_t speedOf(unsigned baud)
{
    switch (baud) {
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 230400:
        return B230400;
    case 460800:
        return B460800;
    case 921600:
        return B921600;
    default:
        return B115200;
    }
}

int serveTty(const std::string &spec, const Options &options)
{
    std::string device = spec;
    unsigned baud = 115200, block = 1024;
    size_t comma = spec.find(',');
    if (comma != std::string::npos) {
        device = spec.substr(0, comma);
        std::sscanf(spec.c_str() + comma + 1, "%u,%u", &baud, &block);
    }
    int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        std::perror("quayfsd: tty");
        return 1;
    }
    termios t{};
    if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        cfsetspeed(&t, speedOf(baud));
        tcsetattr(fd, TCSANOW, &t);
    }
    Quaylink::StreamLimits limits = options.limits;
    limits.blockSize = block;
    limits.idleMs = 0; // the line's one client keeps it however long it waits
    if (!options.rateGiven)
        limits.bytesPerSecond = baud / 10 > 0 ? baud / 10 : 1;
    serve(fd, options, limits);
    close(fd);
    return 0;
}

/// A whole positive number, or -1.
long positive(const std::string &text)
{
    char *end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && end && *end == '\0' && v > 0 ? v : -1;
}

} // namespace

int main(int argc, char **argv)
{
    if (std::optional<int> code = CheckToolArguments(
            argc, argv, kUsage,
            {"--root", "--unix", "--tcp", "--tty", "--fd", "--once", "--max-clients", "--frame-time", "--min-rate",
             "--idle-time"}))
        return *code;
    Options options;
    std::string unixPath, tcp, tty;
    int fd = -1;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (a == "--root") {
            options.root = value();
        } else if (a == "--unix") {
            unixPath = value();
        } else if (a == "--tcp") {
            tcp = value();
        } else if (a == "--tty") {
            tty = value();
        } else if (a == "--fd") {
            fd = std::atoi(value().c_str());
        } else if (a == "--once") {
            options.once = true;
        } else if (a == "--max-clients" || a == "--frame-time" || a == "--min-rate" || a == "--idle-time") {
            long v = positive(value());
            if (v < 0 || v > 0x7FFFFFFF)
                return usage();
            if (a == "--max-clients")
                options.maxClients = static_cast<int>(v);
            else if (a == "--frame-time")
                options.limits.graceMs = static_cast<int>(v);
            else if (a == "--idle-time")
                options.limits.idleMs = static_cast<int>(v);
            else {
                options.limits.bytesPerSecond = static_cast<uint32_t>(v);
                options.rateGiven = true;
            }
        } else {
            return usage();
        }
    }
    if (options.root.empty() || (unixPath.empty() && tcp.empty() && tty.empty() && fd < 0))
        return usage();
    // Files a killed quayfsd (or another writer) was writing are left under their temporary
    // names: none of them will be finished.
    Quaylink::RemoveStaleTempFiles(options.root);
    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    if (fd >= 0) {
        Quaylink::StreamLimits limits = options.limits;
        limits.idleMs = 0; // the descriptor's one client keeps it however long it waits
        serve(fd, options, limits);
        close(fd);
        return 0;
    }
    if (!unixPath.empty())
        return serveUnix(unixPath, options);
    if (!tcp.empty())
        return serveTcp(tcp, options);
    return serveTty(tty, options);
}
