// Who is at the other end of a client connection, for sharing quayfsd's places among peers.

#include "peers.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quayfsd {

namespace {

/// The "ADDR:PORT" field /proc/net/tcp gives a socket bound to @p addr (in the kernel's
/// notation: the address as a native 32-bit number, both in upper-case hex).
std::string procTcpAddress(const sockaddr_in &addr)
{
    char text[32];
    std::snprintf(text, sizeof text, "%08X:%04X", static_cast<unsigned>(addr.sin_addr.s_addr),
                  static_cast<unsigned>(ntohs(addr.sin_port)));
    return text;
}

/// The same address as /proc/net/tcp6 shows an IPv4-mapped one.
std::string procTcp6Address(const sockaddr_in &addr)
{
    char text[64];
    std::snprintf(text, sizeof text, "0000000000000000FFFF0000%08X:%04X",
                  static_cast<unsigned>(addr.sin_addr.s_addr), static_cast<unsigned>(ntohs(addr.sin_port)));
    return text;
}

/// Finds the socket whose local address is @p local and remote address @p remote in a
/// /proc/net/tcp table: its owner's user id and its inode.
bool findSocket(const char *table, const std::string &local, const std::string &remote, unsigned &uid,
                unsigned long &inode)
{
    std::ifstream in(table);
    std::string line;
    std::getline(in, line); // the heading
    while (std::getline(in, line)) {
        char localField[64], remoteField[64];
        unsigned state = 0, u = 0;
        unsigned long node = 0;
        // sl local rem st tx:rx tr:when retrnsmt uid timeout inode
        if (std::sscanf(line.c_str(), " %*s %63s %63s %x %*s %*s %*s %u %*s %lu", localField, remoteField,
                        &state, &u, &node) != 5)
            continue;
        if (strcasecmp(localField, local.c_str()) == 0 && strcasecmp(remoteField, remote.c_str()) == 0) {
            uid = u;
            inode = node;
            return true;
        }
    }
    return false;
}

/// The process holding the socket with @p inode, looked for among the processes of @p uid
/// that this one may look into. 0 when none is found.
pid_t ownerOfSocket(unsigned long inode, unsigned uid)
{
    const std::string wanted = "socket:[" + std::to_string(inode) + "]";
    DIR *proc = opendir("/proc");
    if (!proc)
        return 0;
    pid_t found = 0;
    while (dirent *e = readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        const std::string base = std::string("/proc/") + e->d_name;
        struct stat st;
        if (stat(base.c_str(), &st) != 0 || st.st_uid != uid)
            continue;
        DIR *fds = opendir((base + "/fd").c_str());
        if (!fds)
            continue;
        while (dirent *f = readdir(fds)) {
            if (f->d_name[0] == '.')
                continue;
            char target[64];
            const ssize_t n = readlinkat(dirfd(fds), f->d_name, target, sizeof target - 1);
            if (n > 0 && static_cast<size_t>(n) == wanted.size() &&
                wanted.compare(0, wanted.size(), target, n) == 0) {
                found = static_cast<pid_t>(pid);
                break;
            }
        }
        closedir(fds);
        if (found)
            break;
    }
    closedir(proc);
    return found;
}

} // namespace

std::string PeerOf(int fd)
{
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) != 0)
        return "unknown";
    if (peer.ss_family == AF_UNIX) {
        ucred cred{};
        socklen_t size = sizeof cred;
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0)
            return "unix";
        return "process " + std::to_string(cred.pid) + " of user " + std::to_string(cred.uid);
    }
    if (peer.ss_family != AF_INET)
        return "unknown";
    const auto &remote = reinterpret_cast<const sockaddr_in &>(peer);
    char address[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &remote.sin_addr, address, sizeof address);
    if ((ntohl(remote.sin_addr.s_addr) >> 24) != 127)
        return std::string("address ") + address;
    // On this machine: the process (or at least the user) that owns the other end, found in the
    // kernel's socket table by the two ends' addresses.
    sockaddr_in self{};
    socklen_t selfLength = sizeof self;
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&self), &selfLength) != 0)
        return std::string("address ") + address;
    unsigned uid = 0;
    unsigned long inode = 0;
    if (!findSocket("/proc/net/tcp", procTcpAddress(remote), procTcpAddress(self), uid, inode) &&
        !findSocket("/proc/net/tcp6", procTcp6Address(remote), procTcp6Address(self), uid, inode))
        return std::string("address ") + address;
    if (const pid_t pid = inode ? ownerOfSocket(inode, uid) : 0)
        return "process " + std::to_string(pid) + " of user " + std::to_string(uid);
    return "user " + std::to_string(uid);
}

} // namespace quayfsd
