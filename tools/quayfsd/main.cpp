// quayfsd: serves a folder tree as an instrument's drives over a link.
//
//   quayfsd --root DIR (--unix PATH | --tcp [HOST:]PORT | --tty DEVICE[,BAUD[,BLOCK]] | --fd N) [--once]
//
// Every one-letter subfolder of DIR is a drive; DIR/drives.txt may set descriptions, drive types
// and icons ("letter;description;type;icon" per line). --fd serves an already open descriptor
// (a pty master, a socket end). --once ends after the first client.

#include "platform/quaylink/quaylink.h"
#include "toolusage.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<bool> g_stop{false};

void onSignal(int) { g_stop = true; }

constexpr const char *kUsage =
    "usage: quayfsd --root DIR (--unix PATH | --tcp [HOST:]PORT | --tty DEVICE[,BAUD[,BLOCK]] | --fd N) [--once]\n"
    "Serves the folder tree DIR as an instrument's drives over a link.\n";

int usage()
{
    return PrintToolUsage(kUsage, false);
}

void serve(int fd, const std::string &root, size_t blockSize)
{
    Quaylink::FileService service(Quaylink::DrivesFromRoot(root), false);
    Quaylink::ServeStream(fd, service, &g_stop, blockSize);
    close(fd);
}

int listenLoop(int listener, const std::string &root, bool once)
{
    while (!g_stop) {
        int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR)
                continue;
            std::perror("quayfsd: accept");
            return 1;
        }
        int one = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        if (once) {
            serve(client, root, 0);
            return 0;
        }
        std::thread([client, root] { serve(client, root, 0); }).detach();
    }
    return 0;
}

int serveUnix(const std::string &path, const std::string &root, bool once)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof(addr.sun_path)) {
        std::fprintf(stderr, "quayfsd: socket path too long\n");
        return 1;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    unlink(path.c_str());
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 || listen(fd, 8) != 0) {
        std::perror("quayfsd: unix socket");
        return 1;
    }
    chmod(path.c_str(), 0600);
    int rc = listenLoop(fd, root, once);
    close(fd);
    unlink(path.c_str());
    return rc;
}

int serveTcp(const std::string &spec, const std::string &root, bool once)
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
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 || listen(fd, 8) != 0) {
        std::perror("quayfsd: tcp socket");
        return 1;
    }
    int rc = listenLoop(fd, root, once);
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

int serveTty(const std::string &spec, const std::string &root)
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
    serve(fd, root, block);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (std::optional<int> code =
            CheckToolArguments(argc, argv, kUsage, {"--root", "--unix", "--tcp", "--tty", "--fd", "--once"}))
        return *code;
    std::string root, unixPath, tcp, tty;
    int fd = -1;
    bool once = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (a == "--root")
            root = value();
        else if (a == "--unix")
            unixPath = value();
        else if (a == "--tcp")
            tcp = value();
        else if (a == "--tty")
            tty = value();
        else if (a == "--fd")
            fd = std::atoi(value().c_str());
        else if (a == "--once")
            once = true;
        else
            return usage();
    }
    if (root.empty() || (unixPath.empty() && tcp.empty() && tty.empty() && fd < 0))
        return usage();
    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    if (fd >= 0) {
        serve(fd, root, 0);
        return 0;
    }
    if (!unixPath.empty())
        return serveUnix(unixPath, root, once);
    if (!tcp.empty())
        return serveTcp(tcp, root, once);
    return serveTty(tty, root);
}
