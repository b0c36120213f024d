#pragma once

// Who is at the other end of a client connection of quayfsd, so that its places can be shared
// among users first and among a user's processes second: on the Unix socket the peer's user and
// process (its credentials), on a TCP connection from this machine the user owning the other end
// (asked of the kernel for that one socket) and, only when it matters, the process holding it;
// from elsewhere the peer's address.
//
// @code
//   quayfsd::Peer peer = quayfsd::PeerOf(clientFd);        // constant time, on the accept thread
//   quayfsd::OwnerSearch search;                           // kept per user between look-ups
//   if (!peer.processKnown())                              // later, off the accept thread:
//       owners = quayfsd::OwnersOfSockets({peer.socketInode}, peer.uid, search);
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

/// What one look-up of sockets' owners may cost at most: it stops there, and the next look-up
/// for the same user goes on where it stopped.
struct LookupLimits {
    size_t processes = 32768;   ///< entries of /proc looked at (each a stat)
    size_t descriptors = 16384; ///< descriptors of the user's processes read
};

/// What a look-up cost: the processes whose descriptors it read, and how many it read.
struct LookupCost {
    std::set<pid_t> processes;
    size_t descriptors = 0;
};

/// What the look-ups for one user remember between them.
struct OwnerSearch {
    /// Processes of the user found holding sockets before: looked into first, so that a
    /// crowd's new connections are found at the cost of that crowd's descriptors alone.
    std::set<pid_t> likely;
    /// The process after which a look-up that reached its limits stopped; 0: none did.
    pid_t resumeAfter = 0;
};

/// The processes holding the sockets @p inodes, looked for only among the processes of the user
/// @p uid (its likely ones first, then the others from where the last look-up stopped): inode ->
/// process id, for those found. Nothing another user's processes or descriptors hold is read,
/// and no more than @p limits allow: what another user can grow costs nothing here beyond a
/// look at its /proc entries, which @p limits bound too. Fills in @p cost when given.
std::map<unsigned long, pid_t> OwnersOfSockets(const std::set<unsigned long> &inodes, uid_t uid,
                                               OwnerSearch &search, const LookupLimits &limits = {},
                                               LookupCost *cost = nullptr);

/// The text naming process @p pid ("process 4711").
std::string ProcessName(pid_t pid);

} // namespace quayfsd
