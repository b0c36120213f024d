// Who is at the other end of a client connection, for sharing quayfsd's places among users and
// their processes.

#include "peers.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quayfsd {

namespace {

/// The user and inode of the socket on this machine whose own address is @p local and whose
/// other end is @p remote, asked of the kernel's socket diagnostics for that one socket (a hash
/// look-up there, not a walk over every connection). False when it is not found (gone already)
/// or the kernel does not answer.
bool socketOwner(const sockaddr_in &local, const sockaddr_in &remote, uid_t &uid, unsigned long &inode)
{
    const int nl = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (nl < 0)
        return false;
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    message.request.id.idiag_sport = local.sin_port;
    message.request.id.idiag_dport = remote.sin_port;
    message.request.id.idiag_src[0] = local.sin_addr.s_addr;
    message.request.id.idiag_dst[0] = remote.sin_addr.s_addr;
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    bool found = false;
    if (sendto(nl, &message, sizeof message, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel) ==
        static_cast<ssize_t>(sizeof message)) {
        // The kernel answers at once; the wait is only a bound should it not.
        pollfd p{nl, POLLIN, 0};
        alignas(nlmsghdr) char reply[8192];
        const ssize_t n = poll(&p, 1, 1000) == 1 ? recv(nl, reply, sizeof reply, MSG_DONTWAIT) : -1;
        const auto *h = reinterpret_cast<const nlmsghdr *>(reply);
        if (n > 0 && NLMSG_OK(h, static_cast<unsigned>(n)) && h->nlmsg_type == SOCK_DIAG_BY_FAMILY &&
            h->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
            const auto *info = static_cast<const inet_diag_msg *>(NLMSG_DATA(h));
            uid = info->idiag_uid;
            inode = info->idiag_inode;
            // A socket whose process has closed it (waiting out its time) has no owner left.
            found = inode != 0;
        }
    }
    close(nl);
    return found;
}

} // namespace

std::string ProcessName(pid_t pid)
{
    return "process " + std::to_string(pid);
}

Peer PeerOf(int fd)
{
    Peer peer;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getpeername(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        peer.user = peer.process = "unknown";
        return peer;
    }
    if (address.ss_family == AF_UNIX) {
        ucred cred{};
        socklen_t size = sizeof cred;
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) {
            peer.user = peer.process = "unix";
            return peer;
        }
        peer.uid = cred.uid;
        peer.user = "user " + std::to_string(cred.uid);
        peer.process = ProcessName(cred.pid);
        peer.pid = cred.pid;
        return peer;
    }
    if (address.ss_family != AF_INET) {
        peer.user = peer.process = "unknown";
        return peer;
    }
    const auto &remote = reinterpret_cast<const sockaddr_in &>(address);
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &remote.sin_addr, text, sizeof text);
    peer.user = peer.process = std::string("address ") + text;
    if ((ntohl(remote.sin_addr.s_addr) >> 24) != 127)
        return peer;
    // On this machine: the user owning the other end, whose socket's own address is the peer's.
    sockaddr_in self{};
    socklen_t selfLength = sizeof self;
    uid_t uid = 0;
    unsigned long inode = 0;
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&self), &selfLength) != 0 ||
        !socketOwner(remote, self, uid, inode))
        return peer;
    peer.uid = uid;
    peer.user = "user " + std::to_string(uid);
    peer.process.clear();
    peer.socketInode = inode;
    return peer;
}

namespace {

/// The owner of process @p pid's /proc entry (its real user), or -1 when it is gone.
long ownerOf(pid_t pid)
{
    struct stat st;
    return stat(("/proc/" + std::to_string(pid)).c_str(), &st) == 0 ? static_cast<long>(st.st_uid) : -1;
}

} // namespace

std::map<unsigned long, pid_t> OwnersOfSockets(const std::set<unsigned long> &inodes, uid_t uid,
                                               OwnerSearch &search, const LookupLimits &limits,
                                               LookupCost *cost)
{
    std::map<unsigned long, pid_t> owners;
    constexpr char kPrefix[] = "socket:[";
    const size_t prefixLength = std::strlen(kPrefix);
    size_t descriptors = 0;
    // The sockets among the descriptors of process @p pid, as many as the limit leaves; false
    // once it is reached.
    auto look = [&](pid_t pid) {
        DIR *fds = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
        if (!fds)
            return true;
        if (cost)
            cost->processes.insert(pid);
        bool room = true;
        while (const dirent *f = readdir(fds)) {
            if (f->d_name[0] == '.')
                continue;
            if (descriptors >= limits.descriptors) {
                room = false;
                break;
            }
            ++descriptors;
            char target[64];
            const ssize_t n = readlinkat(dirfd(fds), f->d_name, target, sizeof target - 1);
            if (n <= static_cast<ssize_t>(prefixLength) || std::strncmp(target, kPrefix, prefixLength) != 0)
                continue;
            target[n] = '\0';
            const unsigned long inode = std::strtoul(target + prefixLength, nullptr, 10);
            if (inodes.count(inode))
                owners.emplace(inode, pid);
        }
        closedir(fds);
        return room;
    };
    auto done = [&] {
        if (cost)
            cost->descriptors = descriptors;
        return owners;
    };
    // The likely ones first, while they are still the user's.
    for (auto it = search.likely.begin(); it != search.likely.end() && owners.size() < inodes.size();) {
        if (ownerOf(*it) != static_cast<long>(uid)) {
            it = search.likely.erase(it);
            continue;
        }
        if (!look(*it))
            return done();
        ++it;
    }
    if (owners.size() >= inodes.size())
        return done();
    // Then the user's other processes: those after the one where the last look-up stopped
    // first, then the rest.
    std::vector<pid_t> later, earlier;
    DIR *proc = opendir("/proc");
    if (!proc)
        return done();
    size_t entries = 0;
    while (const dirent *e = readdir(proc)) {
        if (++entries > limits.processes)
            break;
        char *end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 0 || *end != '\0' || search.likely.count(static_cast<pid_t>(pid)))
            continue;
        struct stat st;
        if (fstatat(dirfd(proc), e->d_name, &st, 0) == 0 && st.st_uid == uid)
            (pid > search.resumeAfter ? later : earlier).push_back(static_cast<pid_t>(pid));
    }
    closedir(proc);
    std::sort(later.begin(), later.end());
    std::sort(earlier.begin(), earlier.end());
    later.insert(later.end(), earlier.begin(), earlier.end());
    for (const pid_t pid : later) {
        if (owners.size() >= inodes.size())
            break;
        if (!look(pid)) {
            // Out of its allowance: the next look-up goes on after this process (one holding
            // more than the allowance is never read whole).
            search.resumeAfter = pid;
            return done();
        }
    }
    search.resumeAfter = 0;
    return done();
}

} // namespace quayfsd
