#pragma once

// Who is at the other end of a client connection of quayfsd, so that its places can be shared
// among users first and among a user's processes second: on the Unix socket the peer's user and
// process (its credentials), on a TCP connection from this machine the user owning the other end
// (asked of the kernel for that one socket) and, only when it matters, the process holding it;
// from elsewhere the peer's address.
//
// @code
//   quayfsd::Peer peer = quayfsd::PeerOf(clientFd);        // constant time, on the accept thread
//   if (!peer.processKnown())                              // later, off the accept thread:
//       owners = quayfsd::OwnersOfSockets({peer.socketInode}, {peer.uid});
// @endcode

#include <map>
#include <set>
#include <string>
#include <sys/types.h>

namespace quayfsd {

struct Peer {
    /// The user ("user 1000"), or for a peer elsewhere its address ("address 192.0.2.7"). Equal
    /// texts are the same user.
    std::string user;
    /// The process within the user ("process 4711"); for a peer elsewhere its address again;
    /// "unseen" when the process could not be found (all such of a user count as one). Empty
    /// while not looked up (see socketInode).
    std::string process;
    /// On a TCP connection from this machine: the inode of the other end's socket, by which its
    /// process is found (OwnersOfSockets); 0 otherwise.
    unsigned long socketInode = 0;
    /// The user's id, when there is one.
    uid_t uid = 0;
    /// The process's id, when it is known; 0 otherwise.
    pid_t pid = 0;

    bool processKnown() const { return !process.empty(); }
};

/// Who is at the other end of the connected socket @p fd. Costs the same however many
/// connections and processes the machine has: the process behind a TCP connection from this
/// machine is left to be looked up (Peer::processKnown() is false).
Peer PeerOf(int fd);

/// The processes holding the sockets @p inodes, looked for first among the processes @p likely
/// (those that held sockets found before: a crowd's new connections are found there at the
/// cost of that crowd's descriptors alone), then among all processes of the users @p uids that
/// this one may look into: inode -> process id, for those found. At most one pass over the
/// machine's processes, however many sockets are asked for.
std::map<unsigned long, pid_t> OwnersOfSockets(const std::set<unsigned long> &inodes,
                                               const std::set<uid_t> &uids,
                                               const std::set<pid_t> &likely = {});

/// The text naming process @p pid ("process 4711").
std::string ProcessName(pid_t pid);

} // namespace quayfsd
