#pragma once

// Who is at the other end of a client connection of quayfsd, so that its places can be shared
// among peers: on the Unix socket the peer's process (its credentials), on a TCP connection from
// this machine the process (or, when it cannot be seen, the user) owning the other end, from
// elsewhere the peer's address.
//
// @code
//   std::string who = quayfsd::PeerOf(clientFd);   // "process 4711 of user 1000"
// @endcode

#include <string>

namespace quayfsd {

/// A text naming the peer of the connected socket @p fd; equal texts mean the same peer.
std::string PeerOf(int fd);

} // namespace quayfsd
