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
// among users first (a user of this machine, an address elsewhere) and among a user's processes
// second: when all are taken, a user above its share gives up a place to a newcomer of another
// user, and within a user a process above its share to another of its processes; otherwise a
// client not in use (no request answered within the last 10 s) gives way, of the newcomer's own
// process, else of its own user, when it has any; else the newcomer is closed at once. So
// neither clients that only hold a place nor another user's crowd of processes can lock a user
// out or push a served one out; a user's own processes can always keep that user's other
// programs out. The accept loop never waits on a look-up (see places.h).
// A frame must arrive within --frame-time ms (10000) plus its length at --min-rate bytes a
// second (1 MiB/s; a tty: its baud rate / 10), or its client is dropped; a client that begins
// no frame for --idle-time ms (120000) is dropped too.

#include "places.h"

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
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

/// Descriptors kept free for the clients' files, folder listings and temp files.
constexpr int kSpareDescriptors = 4;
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

/// Connections accepted in one go before they are placed together.
constexpr size_t kAcceptBatch = 256;

constexpr int kNoneWaiting = -1;
constexpr int kAcceptFailed = -2; ///< an error that ends the daemon
constexpr int kClosedAtOnce = -3;

/// Accepts one connection from the non-blocking @p listener: its descriptor, or kNoneWaiting,
/// kAcceptFailed or kClosedAtOnce.
int acceptOne(int listener)
{
    const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            return kNoneWaiting;
        if (!isTransient(errno)) {
            std::perror("quayfsd: accept");
            return kAcceptFailed;
        }
        // Out of descriptors (or memory): the waiting client stays queued until some go.
        usleep(100 * 1000);
        return kNoneWaiting;
    }
    // A connection its peer has closed already (one of a flood of connect-and-close) needs no
    // place and no thread.
    char byte;
    const ssize_t peeked = recv(client, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    // So short of descriptors that the client could not have a file opened for it: refused at
    // once rather than left waiting.
    if (peeked == 0 || (peeked < 0 && errno == ECONNRESET) || !haveSpareDescriptors(kSpareDescriptors)) {
        close(client);
        return kClosedAtOnce;
    }
    int one = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    return client;
}

int listenLoop(int listener, const Options &options)
{
    // Accepting drains the listener's queue without a poll between connections.
    fcntl(listener, F_SETFL, fcntl(listener, F_GETFL) | O_NONBLOCK);
    std::optional<quayfsd::Places> places;
    if (!options.once)
        places.emplace(options.maxClients, options.limits.idleMs,
                       [&options](int fd, std::atomic<int64_t> *lastRequest) {
                           serve(fd, options, options.limits, lastRequest);
                       });
    int rc = 0;
    std::vector<pollfd> polls;
    while (!g_stop && rc == 0) {
        // While many connections wait for the look-up of their processes, the rest wait queued.
        if (places && !places->waitForRoom(200))
            continue;
        // The listener, and the clients that hold a place but have sent nothing yet.
        polls.assign(1, pollfd{listener, POLLIN, 0});
        if (places)
            for (int fd : places->lobby())
                polls.push_back(pollfd{fd, POLLIN, 0});
        const int waitMs = places ? std::min(200, places->dropSilent()) : 200;
        if (poll(polls.data(), polls.size(), waitMs) <= 0)
            continue;
        std::vector<int> woken;
        for (size_t i = 1; i < polls.size(); ++i)
            if (polls[i].revents)
                woken.push_back(polls[i].fd);
        if (!woken.empty())
            places->wake(woken);
        if (!(polls[0].revents & POLLIN))
            continue;
        if (options.once) {
            const int client = acceptOne(listener);
            rc = client == kAcceptFailed ? 1 : 0;
            if (client >= 0) {
                serve(client, options, options.limits);
                close(client);
                break;
            }
            continue;
        }
        // Those waiting now are placed together: a crowd that pushes out its own connections
        // costs no thread for each.
        std::vector<quayfsd::Places::Newcomer> batch;
        while (batch.size() < kAcceptBatch) {
            const int client = acceptOne(listener);
            if (client == kAcceptFailed)
                rc = 1;
            if (client == kNoneWaiting || client == kAcceptFailed)
                break;
            if (client >= 0)
                batch.push_back({client, quayfsd::PeerOf(client)});
        }
        if (!batch.empty())
            places->take(std::move(batch));
    }
    g_stop = true;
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
